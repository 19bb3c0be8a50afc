#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tellwick {

class CallHistory;
class CallSession;
class LineConnection;

// The changes a screen reader should speak without the user looking for
// them: the line registering or dropping, a call ringing in, a call missed.
// The screens show the latest as an alert that assistive tools announce.
class Announcer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(QString text READ text NOTIFY announced)
public:
    Announcer(const LineConnection &line, const CallSession &call, const CallHistory &history, QObject *parent = nullptr);

    const QString &text() const { return m_text; }

Q_SIGNALS:
    void announced(const QString &text);

private:
    void say(const QString &text);

    QString m_text;
    bool m_registered = false;
    bool m_ringing = false;
    int m_missed = 0;
};

} // namespace tellwick
