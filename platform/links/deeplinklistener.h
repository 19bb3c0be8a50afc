#pragma once

#include <QObject>
#include <QString>

namespace tellwick::links {

// The deep-link listener's channel: the link the program was opened with,
// and every link delivered to it later. The application reaches it by name
// only (the "initialLink" property and the "linkReceived(QString)" signal),
// as it may be built into another binary than the application's own code.
class DeepLinkListener : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString initialLink READ initialLink CONSTANT)
public:
    explicit DeepLinkListener(QString initialLink, QObject *parent = nullptr);

    const QString &initialLink() const { return m_initialLink; }

public Q_SLOTS:
    // Hands a later link to the subscribers.
    void deliver(const QString &link);

Q_SIGNALS:
    void linkReceived(const QString &link);

private:
    QString m_initialLink;
};

} // namespace tellwick::links
