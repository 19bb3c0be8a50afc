#include "core/outsidetext.h"

namespace tellwick {

namespace {

bool isNeutralised(char16_t c)
{
    return c < 0x20                       // C0: NUL, line breaks, ESC, ...
           || (c >= 0x7f && c <= 0x9f)    // DEL and C1
           || (c >= 0x202a && c <= 0x202e) // LRE, RLE, PDF, LRO, RLO
           || c == 0x2028 || c == 0x2029   // line and paragraph separators
           || (c >= 0x2066 && c <= 0x2069); // LRI, RLI, FSI, PDI
}

bool isBidiControl(char16_t c)
{
    return (c >= 0x202a && c <= 0x202e)    // LRE, RLE, PDF, LRO, RLO
           || (c >= 0x2066 && c <= 0x2069) // LRI, RLI, FSI, PDI
           || c == 0x200e || c == 0x200f   // LRM, RLM
           || c == 0x061c;                 // ALM
}

} // namespace

QString withoutBidiControls(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!isBidiControl(c.unicode()))
            out.append(c);
    }
    return out;
}

QString outsideText(QStringView text, qsizetype maxLength)
{
    QString out;
    out.reserve(std::min(text.size(), maxLength));
    for (const QChar c : text) {
        if (out.size() >= maxLength)
            break;
        if (!isNeutralised(c.unicode()))
            out.append(c);
    }
    if (out.size() == maxLength && maxLength > 0 && out.back().isHighSurrogate())
        out.chop(1);
    return out;
}

} // namespace tellwick
