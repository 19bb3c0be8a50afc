#include "push/lineservice.h"

namespace tellwick::lineservice {

QCoro::Task<> startLineService(std::function<void(const QString &)>)
{
    co_return;
}

QCoro::Task<> stopLineService()
{
    co_return;
}

} // namespace tellwick::lineservice
