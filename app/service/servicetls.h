#pragma once

#include <QSslConfiguration>

namespace tellwick {

// The certificates the program trusts for the service host: the system's,
// plus the certificate authority a build names in TELLWICK_SERVICE_CA_FILE
// (the local sandbox's). A production build names none.
QSslConfiguration serviceTlsConfiguration();

} // namespace tellwick
