#pragma once

#include "core/jsonutil.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>
#include <optional>

namespace tellwick {

// One phone book entry. Stored as a JSON object with the members "name" and
// "number", in this order. Either may be empty.
struct Contact {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString number MEMBER number)

public:
    QString name;
    QString number; // as typed

    json::Json toJson() const;

    // The entry stored as `object`; nullopt when `object` is not a JSON object.
    static std::optional<Contact> fromJson(const json::Json &object);

    bool operator==(const Contact &other) const = default;
};

// The name of the first contact whose number matches `number`: the digits of
// both numbers, compared on their last nine digits when both have at least
// six, else whole (so "+353 87 123 4567" finds "087 123 4567"). None when the
// number has no digits or nothing matches.
std::optional<QString> contactNameFor(const QString &number, const QList<Contact> &contacts);

// The phone book's name for a number, if it has one.
using NameLookup = std::function<std::optional<QString>(const QString &number)>;

} // namespace tellwick
