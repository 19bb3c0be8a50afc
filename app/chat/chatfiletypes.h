#pragma once

#include <QString>

#include <optional>

namespace tellwick::chat {

// The largest file a chat message can carry: "25 MB".
inline constexpr qint64 FileLimit = 26'214'400;

// The MIME type of a file by the extension of its name (any case);
// "application/octet-stream" for none or an unknown one.
QString chatMimeFor(const QString &name);
// A size in decimal units: "999 B", "2 KB", "2.5 MB", "26 MB".
QString chatFileSize(qint64 bytes);
// The icon (a Material Icons ligature) of a file of this MIME type: an
// image, video, music, PDF, archive, spreadsheet, document or plain file.
QString chatFileIcon(const QString &mime);
// Why a picked file of `length` bytes cannot be sent, before anything is
// read or asked: none when it fits.
std::optional<QString> fileRefusal(const QString &name, qint64 length);

} // namespace tellwick::chat
