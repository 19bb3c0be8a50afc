#pragma once

#include <QString>
#include <QStringView>

namespace tellwick {

// Text that came from outside (a caller's number or name, a server's reason
// phrase or message) as it may be logged, printed, stored or shown: without
// control characters (C0 including line breaks and tabs, DEL, C1, the line
// and paragraph separators) and
// without the bidirectional embeddings, overrides and isolates that could
// make it read as something else, cut to at most `maxLength` UTF-16 units
// (never inside a surrogate pair).
inline constexpr qsizetype kOutsideTextMax = 256;
QString outsideText(QStringView text, qsizetype maxLength = kOutsideTextMax);

// Longer text from outside that keeps its lines (a chat message, a file's
// name): only the bidirectional embeddings, overrides, isolates and marks go,
// so that "invoice" + RLO + "fdp.exe" cannot show as "invoiceexe.pdf".
QString withoutBidiControls(QStringView text);

} // namespace tellwick
