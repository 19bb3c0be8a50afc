#include "links/deeplinklistener.h"

namespace tellwick::links {

DeepLinkListener::DeepLinkListener(QString initialLink, QObject *parent)
    : QObject(parent)
    , m_initialLink(std::move(initialLink))
{
}

void DeepLinkListener::deliver(const QString &link)
{
    if (!link.isEmpty())
        Q_EMIT linkReceived(link);
}

} // namespace tellwick::links
