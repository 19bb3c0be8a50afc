#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

namespace tellwick {

// The certificate authority file a build names in TELLWICK_SERVICE_CA_FILE
// (the local sandbox's); empty for a production build.
QString builtInServiceCaFile();
// The certificates of a PEM file; none when it is empty, missing or unreadable.
QList<QSslCertificate> caCertificatesFrom(const QString &pemFile);
// What the program trusts for the service host: the system's certificates
// plus `extraCas`. (Naming CAs replaces the roots Qt would load on demand, so
// the system's are named as well.) Other hosts get the default configuration.
QSslConfiguration serviceTlsConfiguration(const QList<QSslCertificate> &extraCas);

} // namespace tellwick
