#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>

class QDBusMessage;

namespace tellwick {

// The desktop's own file chooser through the XDG desktop portal
// (org.freedesktop.portal.FileChooser), so a picked file comes from the
// dialog the user's desktop shows everywhere.
class FileChooser : public QObject
{
    Q_OBJECT
public:
    enum Outcome { Picked, Cancelled, Failed };
    struct Choice {
        Outcome outcome = Failed;
        QUrl file;
    };

    // The portal's chooser when one runs on the session bus (or can be
    // started there); null when there is none.
    static std::unique_ptr<FileChooser> portal(QObject *parent = nullptr);

    // Asks for one file of any type.
    QCoro::Task<Choice> chooseOne(QString title);

    // A portal reply's outcome ("response" 0 picked, 1 cancelled, else
    // failed) and the first of its "uris".
    static Choice choiceFrom(uint response, const QVariantMap &results);

Q_SIGNALS:
    void answered(uint response, const QVariantMap &results);

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap &results);

private:
    explicit FileChooser(QObject *parent) : QObject(parent) {}
    uint m_serial = 0;
};

} // namespace tellwick
