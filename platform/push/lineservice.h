#pragma once

// The foreground service that keeps a phone's line alive while the app is in
// the background. A desktop program keeps its line for as long as it runs, so
// starting and stopping complete at once and do nothing.

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace tellwick::lineservice {

QCoro::Task<> startLineService(std::function<void(const QString &)> log);
QCoro::Task<> stopLineService();

} // namespace tellwick::lineservice
