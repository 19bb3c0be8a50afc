#pragma once

// System notifications for incoming calls and chat messages. Phones show them;
// on the desktop every operation completes without effect. The naming rules
// below are shared with the phone builds and are pure.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace tellwick::alerts {

// The six built-in ringtone keys.
const QStringList &builtInTones();

bool isSystemTone(const QString &key);      // "sys:" + the tone's address
QString systemToneUri(const QString &key);  // the address after "sys:"

// A text hash that is the same on every run and every machine (FNV-1a, 32-bit,
// over the UTF-8 bytes).
std::uint32_t stableHash(const QString &text);

// The incoming-call notification channel of a ringtone: one per ringtone, so
// each can carry its own sound. Keys that are neither a system tone nor a
// built-in tone use the "classic" channel.
QString channelId(const QString &ringtoneKey);
QString channelName(const QString &ringtoneKey);
// The built-in sound's name, or the system tone's address.
QString soundFor(const QString &ringtoneKey);

// One message notification per conversation.
int messageNotificationId(const QString &conversationId);

void requestAlertPermission();
void showIncomingCallAlert(const QString &caller, const QString &ringtoneKey);
void clearIncomingCallAlert();
void showMessageAlert(const QString &conversationId);
void clearMessageAlert(const QString &conversationId);
void ensureSystemToneChannel(const QString &ringtoneKey);
// Run by the push service without the main screen (phones only).
void showIncomingCallAlertFromBackground();
void showMessageAlertFromBackground(const QString &conversationId);

} // namespace tellwick::alerts
