#include "ui/avatar.h"

#include <QRegularExpression>

#include <array>

namespace tellwick {

namespace {

const std::array<AvatarTone, 5> &toneTable()
{
    const auto row = [](QRgb lightBg, QRgb lightFg, QRgb darkBg, QRgb darkFg) {
        return AvatarTone{QColor::fromRgba(lightBg), QColor::fromRgba(lightFg), QColor::fromRgba(darkBg),
                          QColor::fromRgba(darkFg)};
    };
    static const std::array<AvatarTone, 5> table{{
        row(0xFFDCEBFA, 0xFF1D5B94, 0xFF1E3A52, 0xFFA8D1F5),
        row(0xFFF6E3D3, 0xFF8A4B1A, 0xFF4A3222, 0xFFF2C9A6),
        row(0xFFE2E5F7, 0xFF3E4A94, 0xFF2C3258, 0xFFC3CAF5),
        row(0xFFF3E0EC, 0xFF8A2F63, 0xFF47243A, 0xFFF0BFDD),
        row(0xFFE6E9EE, 0xFF3F4B59, 0xFF2A323D, 0xFFC7D0DB),
    }};
    return table;
}

bool startsWithAsciiLetter(const QString &word)
{
    if (word.isEmpty())
        return false;
    const char16_t c = word.front().unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

std::span<const AvatarTone> avatarTones()
{
    return toneTable();
}

QString initialsOf(const QString &name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList words = name.trimmed().split(spaces, Qt::SkipEmptyParts);
    words.removeIf([](const QString &w) { return !startsWithAsciiLetter(w); });
    if (words.isEmpty())
        return {};
    QString initials(words.front().front().toUpper());
    if (words.size() > 1)
        initials += words.back().front().toUpper();
    return initials;
}

int avatarToneIndexFor(const QString &name)
{
    qint64 h = 0;
    for (const QChar c : name.toLower())
        h = (31 * h + c.unicode()) % (qint64(1) << 31);
    return static_cast<int>(h % static_cast<qint64>(toneTable().size()));
}

const AvatarTone &avatarToneFor(const QString &name)
{
    return toneTable()[avatarToneIndexFor(name)];
}

} // namespace tellwick
