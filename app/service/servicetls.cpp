#include "service/servicetls.h"

#include <QFile>
#include <QSslCertificate>

namespace tellwick {

QSslConfiguration serviceTlsConfiguration()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
#ifdef TELLWICK_SERVICE_CA_FILE
    QFile file(QStringLiteral(TELLWICK_SERVICE_CA_FILE));
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QSslCertificate> extra = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
        if (!extra.isEmpty())
            tls.addCaCertificates(extra);
    }
#endif
    return tls;
}

} // namespace tellwick
