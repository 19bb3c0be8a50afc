/*
 * Maps file names to MIME types, MIME types to icon names and byte counts to short size texts for
 * chat attachments, and builds the refusal text for a file over FileLimit. fileRefusal reuses
 * chatFileSize, so a refusal states the size the way the rest of the chat shows sizes.
 */
#include "chat/chatfiletypes.h"

#include <QHash>

#include <cmath>

namespace tellwick::chat {

QString chatMimeFor(const QString &name)
{
    // Built once, on the first call. The keys are lowercase, so the lookup below lowercases the
    // extension to match them.
    static const QHash<QString, QString> types{
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("pptx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("wav"), QStringLiteral("audio/wav")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
    };
    // The last dot decides: "report.tar.gz" looks up "gz" and gets the fallback, "Photo.JPG" gets
    // "image/jpeg", and a name ending in a dot looks up an empty extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return QStringLiteral("application/octet-stream");
    return types.value(name.mid(dot + 1).toLower(), QStringLiteral("application/octet-stream"));
}

QString chatFileSize(qint64 bytes)
{
    if (bytes < 1000)
        return QString::number(bytes) + QStringLiteral(" B");
    // Decimal units, rounded to the nearest: 1,499 bytes gives "1 KB" and 1,500 gives "2 KB".
    if (bytes < 1'000'000)
        return QString::number(qint64(std::round(double(bytes) / 1000))) + QStringLiteral(" KB");
    const double mb = double(bytes) / 1'000'000;
    // Below 10 MB one decimal is kept, so 2,500,000 bytes gives "2.5 MB"; from there on whole
    // numbers, so 26,214,400 gives "26 MB".
    if (mb < 10)
        return QString::number(mb, 'f', 1) + QStringLiteral(" MB");
    return QString::number(qint64(std::round(mb))) + QStringLiteral(" MB");
}

std::optional<QString> fileRefusal(const QString &name, qint64 length)
{
    // A length exactly at the limit is still accepted.
    if (length <= FileLimit)
        return std::nullopt;
    return name + QStringLiteral(" is ") + chatFileSize(length) + QStringLiteral(". Files can be up to 25 MB.");
}

QString chatFileIcon(const QString &mime)
{
    // Lowercased so "Image/PNG" matches too; the checks below run in order and the first hit wins.
    const QString m = mime.toLower();
    if (m.startsWith(QLatin1String("image/")))
        return QStringLiteral("image");
    if (m.startsWith(QLatin1String("video/")))
        return QStringLiteral("videocam");
    if (m.startsWith(QLatin1String("audio/")))
        return QStringLiteral("music_note");
    if (m == u"application/pdf")
        return QStringLiteral("picture_as_pdf");
    if (m.contains(QLatin1String("zip")) || m.contains(QLatin1String("compressed")))
        return QStringLiteral("archive");
    // This runs before the document test because the xlsx type also contains "document". A pptx
    // type matches none of these and lands on "description" through its "officedocument".
    if (m.contains(QLatin1String("sheet")) || m.contains(QLatin1String("excel")) || m.contains(QLatin1String("csv")))
        return QStringLiteral("table_chart");
    if (m.contains(QLatin1String("word")) || m.contains(QLatin1String("document")))
        return QStringLiteral("description");
    return QStringLiteral("insert_drive_file");
}

} // namespace tellwick::chat
