#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tellwick {

class SystemAppearance;

// Theme mode, accent and background, and the palette roles the screens draw
// with. The roles follow the theme; while it is "system" they follow the
// desktop's appearance.
class Look : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor bg READ bg NOTIFY changed)
    Q_PROPERTY(QColor panel READ panel NOTIFY changed)
    Q_PROPERTY(QColor line READ line NOTIFY changed)
    Q_PROPERTY(QColor ink READ ink NOTIFY changed)
    Q_PROPERTY(QColor soft READ soft NOTIFY changed)
    Q_PROPERTY(QColor scrollThumb READ scrollThumb NOTIFY changed)
public:
    Look(SystemAppearance &appearance, QObject *parent = nullptr);

    const QString &themeMode() const { return m_themeMode; }
    void setThemeMode(const QString &mode);

    bool dark() const;
    QColor bg() const;
    QColor panel() const;
    QColor line() const;
    QColor ink() const;
    QColor soft() const;
    QColor scrollThumb() const;

    // Reads theme, accent, hue and background back; arrives with the palette.
    QCoro::Task<> restoreTheme() { co_return; }
    // The desktop's appearance changed: repaint when it is followed.
    void systemAppearanceChanged();

Q_SIGNALS:
    void changed();

private:
    SystemAppearance &m_appearance;
    QString m_themeMode = QStringLiteral("system");
    QString m_accentKey = QStringLiteral("blue");
    bool m_accentChosen = false;
    double m_customHue = 212.0;
    QString m_backgroundKey = QStringLiteral("cream");
    bool m_backgroundChosen = false;
};

} // namespace tellwick
