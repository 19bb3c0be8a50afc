#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace tellwick {

// The business brand's accent colour and window background as the service
// gives them (a colour as RRGGBB, or a background key). The line settings
// keep them; the look reads them.
class BrandColours : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QString> &accentText() const { return m_accentText; }
    const std::optional<QString> &background() const { return m_background; }
    void setAccentText(const std::optional<QString> &text)
    {
        if (text == m_accentText)
            return;
        m_accentText = text;
        Q_EMIT changed();
    }
    void setBackground(const std::optional<QString> &background)
    {
        if (background == m_background)
            return;
        m_background = background;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> m_accentText;
    std::optional<QString> m_background;
};

} // namespace tellwick
