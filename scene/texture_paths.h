// Where a material's map file name is looked for.
#pragma once

#include <string>
#include <vector>

// The paths to try, in order, for a map file name read from a scene: a relative name
// in the scene file's own folder first, then as it stands (the current directory); an
// absolute name only as it stands. A name that begins with two slashes or backslashes
// (a network share or a device path) gives nothing: opening a scene never reaches out
// to the network.
std::vector<std::string> textureCandidates(const std::string& sceneFolder, const std::string& name);

// The folder part of a path, with its trailing separator; empty when there is none.
std::string folderOf(const std::string& path);
