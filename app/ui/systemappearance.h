#pragma once

#include <QObject>

namespace tellwick {

// Whether the desktop currently asks for a dark appearance, and a notice when
// that changes. Read from the application palette (the platform theme sets it
// from the desktop's colour scheme); tests set it directly.
class SystemAppearance : public QObject
{
    Q_OBJECT
public:
    explicit SystemAppearance(QObject *parent = nullptr);

    bool isDark() const { return m_dark; }
    // For tests and platforms that report the scheme some other way.
    void setDark(bool dark);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool paletteIsDark();
    bool m_dark = false;
};

} // namespace tellwick
