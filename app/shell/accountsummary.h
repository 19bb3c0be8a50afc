#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tellwick {

class CallSession;
class LineConnection;

// What the wide layout's account card says about this line: its name, its
// presence and its connection, worked out afresh on every read.
class AccountSummary : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(bool hasOwnName READ hasOwnName NOTIFY changed)
    Q_PROPERTY(QString lineText READ lineText NOTIFY changed)
    Q_PROPERTY(QString presence READ presence NOTIFY changed)
    Q_PROPERTY(QString presenceWords READ presenceWords NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
public:
    // The line's own name in the business, as the chat knows it (blank for
    // none).
    using OwnName = std::function<QString()>;

    AccountSummary(const LineConnection &line, const CallSession &call, OwnName ownName, QObject *parent = nullptr);

    // The line's own name, else "Line " and the user name, else "This line".
    QString name() const;
    bool hasOwnName() const { return !ownName().isEmpty(); }
    // "Line " and the user name under the line's own name; empty when the
    // name shown is not the own name or there is no user name.
    QString lineText() const;
    // "busy" while a call is up, else "online" while registered, else "offline".
    QString presence() const;
    QString presenceWords() const;
    bool connected() const;
    // "Connected" while registered, else the line status.
    QString statusText() const;

Q_SIGNALS:
    void changed();

private:
    QString ownName() const { return m_ownName ? m_ownName().trimmed() : QString(); }
    QString user() const;

    const LineConnection &m_line;
    const CallSession &m_call;
    OwnName m_ownName;
};

} // namespace tellwick
