#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tellwick {

// What a user may paste or a link may carry to set this device up: a pairing
// code issued by another device, or a setup link served by the line service.

// Eight characters of the pairing alphabet: upper-case letters without I, L
// and O, and the digits 2 to 9.
inline constexpr char pairingCodeShape[] = "^[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{8}$";

// The pairing code in the text, upper-cased and without separators
// ("abcd-efgh" gives "ABCDEFGH"), or none when the text is not one.
std::optional<QString> asPairingCode(const QString &text);

// The canonical setup link for a token: "https://" + serviceHost + "/p/" +
// token, the token percent-encoded as one path segment.
QUrl setupLink(const QString &token, const QString &serviceHost);

// The address to fetch the account from for pasted text, or none:
// - an "https://" link with a non-empty "p" query parameter gives the setup
//   link for that value; any other "https://" link is fetched as it is;
//   "http://" is refused;
// - anything else is a bare token (the value after the last "p=", up to the
//   first "&", "#" or blank), kept to letters, digits, "_" and "-".
std::optional<QUrl> provisionUri(const QString &text, const QString &serviceHost);

// The trimmed value of the link's "p" query parameter when it is non-empty.
// Nothing else of a delivered link is read: a token in its path is ignored.
std::optional<QString> tokenFrom(const QUrl &link);

} // namespace tellwick
