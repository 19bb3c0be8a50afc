#pragma once

#include <QColor>
#include <QString>

#include <span>

// The circular avatar's content: initials from a name, and a colour pair
// picked from the name so the same person always gets the same colours.

namespace tellwick {

struct AvatarTone {
    QColor lightBackground;
    QColor lightForeground;
    QColor darkBackground;
    QColor darkForeground;

    QColor background(bool dark) const { return dark ? darkBackground : lightBackground; }
    QColor foreground(bool dark) const { return dark ? darkForeground : lightForeground; }

    friend bool operator==(const AvatarTone &, const AvatarTone &) = default;
};

// The Material Icons glyph an avatar shows when a name gives no initials.
inline constexpr char AvatarPersonIcon[] = "person";

std::span<const AvatarTone> avatarTones();

// Upper-cased first letters of the first and last words that begin with an
// ASCII letter; one letter for one such word, empty for none.
QString initialsOf(const QString &name);
// Index into avatarTones() from a hash of the lower-cased name.
int avatarToneIndexFor(const QString &name);
const AvatarTone &avatarToneFor(const QString &name);

} // namespace tellwick
