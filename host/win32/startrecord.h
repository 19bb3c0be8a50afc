#pragma once

#include <string>
#include <vector>

namespace tellwick::win32 {

// What the engine is started with: the asset folder, the Unicode data file and
// the application library, relative to the folder of the executable, and the
// application's entry point with its arguments.
struct StartRecord {
    std::wstring assetsPath;     // <base>\kestrel_assets
    std::wstring icuDataPath;    // <base>\icudtl.dat
    std::wstring appLibraryPath; // <base>\app.so
    // Empty selects the application's default entry point.
    std::string entryPoint;
    // UTF-8, handed to the application unchanged.
    std::vector<std::string> entryPointArguments;

    static StartRecord forBaseFolder(const std::wstring &baseFolder)
    {
        return {baseFolder + L"\\kestrel_assets", baseFolder + L"\\icudtl.dat", baseFolder + L"\\app.so", {}, {}};
    }
};

} // namespace tellwick::win32
