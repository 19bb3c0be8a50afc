#pragma once

#include "core/jsonutil.h"

#include <QMetaType>
#include <QString>

namespace tellwick {

// What one row of the staff list shows.
struct StaffRow {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString nameLine MEMBER nameLine)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(bool removed MEMBER removed)
    Q_PROPERTY(bool detailRed MEMBER detailRed)
    Q_PROPERTY(QString presence MEMBER presence)
public:
    QString id;
    QString nameLine; // the title before the name, when there is one
    QString detail;   // the extension, the direct number, or why calls are not put through
    bool removed = false;
    bool detailRed = false; // an active entry calls cannot be put through to
    QString presence;       // the dot's presence; empty for none
};

StaffRow staffRowFor(const json::Json &entry);

} // namespace tellwick
