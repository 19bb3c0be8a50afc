#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tellwick::chat {

// A file picked for sending, read whole.
struct PickedFile {
    QString name; // the last element of its path
    QByteArray bytes;
    // Why it cannot be sent; none when `bytes` hold the file.
    std::optional<QString> refusal;
};

// Reads the file at `path` on a worker thread: a slow disk or a large file
// never holds the screen. Only a regular file is read: a FIFO or a device
// would block the read or never end, and is refused at once; so is a file
// larger than a chat message carries.
QCoro::Task<PickedFile> readForSending(QString path);

} // namespace tellwick::chat
