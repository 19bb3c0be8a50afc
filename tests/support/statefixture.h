#pragma once

// A main screen state on a manual clock and a store in a folder of its own,
// and the main screen built over it in an offscreen window on demand.

#include "mainscreen.h"

#include "core/scheduler.h"
#include "media/mediaengine.h"
#include "records/activitylog.h"
#include "shell/dialerpagestate.h"
#include "shell/qmlmodules.h"
#include "ui/systemappearance.h"
#include "store/credentialstore.h"
#include "store/keyvaluestore.h"

#include <QAccessible>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace tellwick::testing {

// The packaged fonts and the application's default font, as at start-up.
inline void loadPackagedFonts()
{
    static const bool once = [] {
        const QDir fonts(qEnvironmentVariable("TELLWICK_BUILD_DIR") + QStringLiteral("/data/kestrel_assets/fonts"));
        for (const QString &file : fonts.entryList({QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files))
            QFontDatabase::addApplicationFont(fonts.filePath(file));
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(14);
        QGuiApplication::setFont(font);
        return true;
    }();
    (void)once;
}

struct StateFixture : MainScreen {
    StateFixture() : StateFixture(MainScreenOptions{}) {}
    explicit StateFixture(MainScreenOptions options) : MainScreen(std::move(options))
    {
        registerQmlModules();
        QAccessible::setActive(true);
    }
    ~StateFixture()
    {
        view.reset();
        state.reset();
    }

    // The main screen in an offscreen window of this size.
    QQuickView *show(int width, int height)
    {
        loadPackagedFonts();
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setInitialProperties({{QStringLiteral("state"), QVariant::fromValue(state.get())}});
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tellwick/Shell/DialerPage.qml")));
        if (!view->errors().isEmpty())
            qWarning() << view->errors();
        view->resize(width, height);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            qWarning("the window was not exposed");
        return view.get();
    }

    // Every item of the scene, in the visual tree (items a Repeater made are
    // not the QObject children of their parent).
    QList<QQuickItem *> items() const
    {
        QList<QQuickItem *> all{view->contentItem()};
        for (qsizetype i = 0; i < all.size(); ++i)
            all += all[i]->childItems();
        return all;
    }

    // The first visible item with this object name.
    QQuickItem *item(const QString &name) const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QQuickItem *i : items()) {
            if (i->isVisible() && i->objectName() == name)
                return i;
        }
        return nullptr;
    }

    // The visible item that assistive tools know by this name.
    QQuickItem *byAccessibleName(const QString &name) const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QQuickItem *i : items()) {
            if (!i->isVisible())
                continue;
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(i);
            if (a && a->role() != QAccessible::NoRole && a->role() != QAccessible::StaticText
                && a->text(QAccessible::Name) == name)
                return i;
        }
        QStringList names;
        for (QQuickItem *i : items()) {
            QAccessibleInterface *a = i->isVisible() ? QAccessible::queryAccessibleInterface(i) : nullptr;
            if (a && a->role() != QAccessible::NoRole && a->role() != QAccessible::StaticText)
                names << a->text(QAccessible::Name);
        }
        qWarning() << "no visible control named" << name << "among" << names;
        return nullptr;
    }

    std::unique_ptr<QQuickView> view;
};

} // namespace tellwick::testing
