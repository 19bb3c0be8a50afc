#pragma once

#include "core/jsonutil.h"

#include <QMetaType>
#include <QString>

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

} // namespace tellwick
