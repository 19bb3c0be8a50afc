#include "push/alerts.h"

namespace tellwick::alerts {

namespace {
const QString SystemPrefix = QStringLiteral("sys:");
}

const QStringList &builtInTones()
{
    static const QStringList tones{QStringLiteral("classic"), QStringLiteral("single"), QStringLiteral("bell"),
                                   QStringLiteral("chirp"),   QStringLiteral("rise"),   QStringLiteral("soft")};
    return tones;
}

bool isSystemTone(const QString &key)
{
    return key.startsWith(SystemPrefix);
}

QString systemToneUri(const QString &key)
{
    return isSystemTone(key) ? key.mid(SystemPrefix.size()) : QString();
}

std::uint32_t stableHash(const QString &text)
{
    std::uint32_t h = 2166136261u;
    for (const char c : text.toUtf8()) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

static QString effectiveKey(const QString &key)
{
    if (isSystemTone(key) || builtInTones().contains(key))
        return key;
    return QStringLiteral("classic");
}

QString channelId(const QString &ringtoneKey)
{
    const QString key = effectiveKey(ringtoneKey);
    if (isSystemTone(key))
        return QStringLiteral("tellwick_call_sys_%1_v1").arg(stableHash(systemToneUri(key)) & 0x7FFFFFFFu);
    return QStringLiteral("tellwick_call_") + key + QStringLiteral("_v1");
}

QString channelName(const QString &ringtoneKey)
{
    return QStringLiteral("Incoming calls (") + effectiveKey(ringtoneKey) + QLatin1Char(')');
}

QString soundFor(const QString &ringtoneKey)
{
    const QString key = effectiveKey(ringtoneKey);
    return isSystemTone(key) ? systemToneUri(key) : key;
}

int messageNotificationId(const QString &conversationId)
{
    return 5000 + int(stableHash(conversationId) & 0xFFFFu);
}

// The desktop shows no system notifications for calls or messages: the window
// itself rings and shows the badge.
void requestAlertPermission() {}
void showIncomingCallAlert(const QString &, const QString &) {}
void clearIncomingCallAlert() {}
void showMessageAlert(const QString &) {}
void clearMessageAlert(const QString &) {}
void ensureSystemToneChannel(const QString &) {}
void showIncomingCallAlertFromBackground() {}
void showMessageAlertFromBackground(const QString &) {}

} // namespace tellwick::alerts
