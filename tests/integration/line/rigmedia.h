#pragma once

// The QtTest frame of the rig tests that call with the media engine as the
// program makes it.

#include "media/gst/gstmediabackend.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

namespace tellwick::testing {

// From initTestCase: skips the whole test where the engine cannot start.
inline void skipWithoutMediaEngine()
{
    const QString problem = gst::GstMediaBackend::initialize();
    if (!problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no media engine: ") + problem));
}

// From cleanup: what a test function left to delete later goes before the
// next function starts, and with `phone`, its phone first.
inline void letGo()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
template<class Phone>
void letGo(std::unique_ptr<Phone> &phone)
{
    phone.reset();
    letGo();
}

} // namespace tellwick::testing
