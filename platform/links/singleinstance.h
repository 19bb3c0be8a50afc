#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace tellwick {
class StoreLock;
}

namespace tellwick::links {

// One running program per user. The first start holds a lock in the user's
// runtime folder (private to the user) and listens on a local socket beside
// it; a later start hands its link to that one and exits.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        Primary,    // this is the running program
        HandedOver, // the running program took the link: exit now
        Alone,      // no hand-over possible: run without one
    };

    // `runtimeFolder` empty: the user's runtime folder ($XDG_RUNTIME_DIR).
    explicit SingleInstance(QString runtimeFolder = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running program, or hands `link` (may be empty) to it.
    QCoro::Task<Role> claim(QString link, std::chrono::milliseconds patience = std::chrono::seconds(3));

    QString socketPath() const;

Q_SIGNALS:
    // A later start handed over this link.
    void linkReceived(const QString &link);
    // A later start without a link: bring the window forward.
    void activationRequested();

private:
    void serve();
    QCoro::Task<bool> handOver(QString link, std::chrono::milliseconds patience);

    QString m_folder;
    std::shared_ptr<StoreLock> m_lock;
    QLocalServer m_server;
};

} // namespace tellwick::links
