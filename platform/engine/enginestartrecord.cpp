#include "enginestartrecord.h"

#include <QCoreApplication>
#include <QDir>

namespace kestrel {

EngineStartRecord EngineStartRecord::forBaseFolder(const QString &baseFolder)
{
    EngineStartRecord record;
    record.assetsPath = baseFolder + QStringLiteral("/kestrel_assets");
    record.icuDataPath = baseFolder + QStringLiteral("/icudtl.dat");
    record.appLibraryPath = baseFolder + QStringLiteral("/app.so");
    return record;
}

QString EngineStartRecord::resolve(const QString &path)
{
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + path);
}

} // namespace kestrel
