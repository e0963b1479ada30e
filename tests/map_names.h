// Map names a scene file may carry that must never reach the file system: absolute
// names, drives, streams, network shares, device and namespace paths.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string>& mapNamesNeverLookedFor() {
    static const std::vector<std::string> names = {
        "\\\\server\\share\\x.png", "//server/share/x.png", "\\??\\UNC\\host\\share\\x.png", "\\??\\pipe\\x",
        "\\??\\C:\\x.png", "\\\\?\\C:\\x.png", "\\\\?\\UNC\\host\\share\\x.png", "\\\\.\\pipe\\x",
        "\\\\.\\PhysicalDrive0", "//./pipe/x", "//?/C:/x.png", "\\x.png", "\\", "/x.png", "/",
        "C:\\x.png", "c:/x.png", "C:x.png", "x.png:hidden", "x.png::$DATA", "sub\\x.png:s:$DATA", ":x.png",
        "CON:", "sub/x:y.png",
        // Devices that every folder has: opening one reads a console or a port.
        "CON", "nul.png", "COM1.jpg", "sub\\AUX.bmp", "lpt2.tga", "PRN .png",
    };
    return names;
}
