/*
 * Works on the strings alone, without touching the disk: folderOf keeps the trailing separator, so
 * textureCandidates can join folder and name by plain concatenation.
 */
#include "scene/texture_paths.h"

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isAbsolute(const std::string& name) {
    const bool drive = name.size() >= 2 && name[1] == ':' &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    return drive || (!name.empty() && isSeparator(name[0]));
}

}  // namespace

std::vector<std::string> textureCandidates(const std::string& sceneFolder, const std::string& name) {
    if (name.empty()) return {};
    // This test must come before isAbsolute, which would accept such a name for its first
    // separator.
    if (name.size() >= 2 && isSeparator(name[0]) && isSeparator(name[1])) return {};
    if (isAbsolute(name) || sceneFolder.empty()) return {name};
    return {sceneFolder + name, name};
}

std::string folderOf(const std::string& path) {
    const std::size_t last = path.find_last_of("/\\");
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}
