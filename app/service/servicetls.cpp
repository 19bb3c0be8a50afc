#include "service/servicetls.h"

#include <QFile>

namespace tellwick {

QString builtInServiceCaFile()
{
#ifdef TELLWICK_SERVICE_CA_FILE
    return QStringLiteral(TELLWICK_SERVICE_CA_FILE);
#else
    return {};
#endif
}

QList<QSslCertificate> caCertificatesFrom(const QString &pemFile)
{
    if (pemFile.isEmpty())
        return {};
    QFile file(pemFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QSslCertificate::fromData(file.readAll(), QSsl::Pem);
}

QSslConfiguration serviceTlsConfiguration(const QList<QSslCertificate> &extraCas)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!extraCas.isEmpty())
        tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + extraCas);
    return tls;
}

} // namespace tellwick
