// Where a material's map file name is looked for.
#pragma once

#include <string>
#include <vector>

// Whether a map file name read from a scene is a plain relative name: not empty, with
// no drive or stream (no ':' anywhere) and not starting with a separator, which also
// rules out network shares and device or namespace paths (\\server, //, \??\, \\?\,
// \\.\, \), and not naming a device that every folder has (CON, NUL.png, COM1.jpg, …).
// A scene file comes from anywhere, so its names must not reach out of the folders the
// viewer looks in.
bool isPlainMapName(const std::string& name);

// The paths to try, in order, for a map file name read from a scene: the scene file's
// own folder first, then the name as it stands (the current directory). A name that is
// not plain gives nothing.
std::vector<std::string> textureCandidates(const std::string& sceneFolder, const std::string& name);

// The folder part of a path, with its trailing separator; empty when there is none.
std::string folderOf(const std::string& path);
