/*
 * Tracks whether the application palette looks dark, reading it at construction and again on each
 * application palette change caught by an event filter on the application object; setDark() emits
 * changed() only on a real change.
 */
#include "ui/systemappearance.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace tellwick {

SystemAppearance::SystemAppearance(QObject *parent) : QObject(parent), m_dark(paletteIsDark())
{
    if (qApp)
        qApp->installEventFilter(this);
}

bool SystemAppearance::paletteIsDark()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QPalette p = QGuiApplication::palette();
    // Dark means the window colour is darker than the window text colour.
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}

void SystemAppearance::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT changed();
}

bool SystemAppearance::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        setDark(paletteIsDark());
    return QObject::eventFilter(watched, event);
}

} // namespace tellwick
