#pragma once

#include <QString>
#include <QStringList>

namespace kestrel {

// What the engine is started with. The three paths are relative to the folder
// that holds the executable, so an installation is the program with a folder
// "data" beside it; absolute paths are taken as they are.
struct EngineStartRecord {
    QString assetsPath;     // <base>/kestrel_assets
    QString icuDataPath;    // <base>/icudtl.dat (kept for the record; Qt uses the system ICU)
    QString appLibraryPath; // <base>/app.so
    // Name of the application library's entry point; empty selects DefaultEntryPoint.
    QString entryPointName;
    // Handed to the application unchanged (AppHost::arguments()).
    QStringList entryPointArguments;

    // The record for an installation whose data lives in `baseFolder` ("data").
    static EngineStartRecord forBaseFolder(const QString &baseFolder);

    // `path` resolved against the folder of the running executable (not the
    // working directory). Needs a QCoreApplication.
    static QString resolve(const QString &path);
};

} // namespace kestrel
