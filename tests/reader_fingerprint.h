// A short text that pins down everything a single load gives for each object of a
// scene file: its records bit for bit (as hashes), its place, its surface and which map
// files it asked for. Kept in tests/data for the real files and the samples, so that a
// change to the reader shows at once whether any file that loaded comes out otherwise.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "scene/scene_reader.h"

namespace fingerprint {

inline std::uint64_t fnv1a(const void* data, std::size_t size, std::uint64_t hash = 14695981039346656037ull) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

inline std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

inline std::string fileNameOf(const std::string& path) {
    const std::size_t last = path.find_last_of("/\\");
    return last == std::string::npos ? path : path.substr(last + 1);
}

// One line per listed name: the name, then "not loaded" or what the load gave.
inline std::string ofScene(const std::string& path) {
    std::string text;
    OstrelSceneReader reader(nullptr);
    std::vector<std::string> asked;
    reader.setTextureLoader([&asked](const char* map) {
        asked.push_back(fileNameOf(map));
        return reinterpret_cast<IDirect3DTexture8*>(std::uintptr_t(16) * asked.size());
    });
    if (!reader.open(path.c_str())) return "not a scene\n";
    std::vector<std::string> names;
    reader.listObjects(names);
    for (const std::string& name : names) {
        text += name + ":";
        asked.clear();
        std::unique_ptr<OstrelMesh> mesh;
        if (!reader.loadObject(name.c_str(), mesh)) {
            text += " not loaded\n";
            continue;
        }
        std::uint64_t faces = fnv1a(nullptr, 0);
        for (const OstrelFace& face : mesh->faces) faces = fnv1a(face.indices, sizeof face.indices, faces);
        const OstrelMaterial& m = mesh->material;
        std::uint64_t surface = fnv1a(&m, MaterialRecordSize);
        surface = fnv1a(&m.opacity, sizeof m.opacity, surface);
        text += " vertices " + std::to_string(mesh->vertexCount) + " " +
                hex(fnv1a(mesh->vertices.data(), mesh->vertices.size() * sizeof(OstrelVertex))) + ", faces " +
                std::to_string(mesh->faceCount) + " " + hex(faces) + ", place " +
                hex(fnv1a(&mesh->positionMatrix, sizeof(OstrelMatrix))) + " " +
                hex(fnv1a(&mesh->orientationMatrix, sizeof(OstrelMatrix))) + ", surface " + hex(surface) +
                (m.specularEnabled ? " specular" : "") + ", layers";
        for (int k = 0; k < m.layerCount; ++k) text += " " + std::to_string(static_cast<int>(m.layerKinds[k]));
        text += ", maps";
        for (const std::string& map : asked) text += " " + map;
        text += "\n";
    }
    return text;
}

}  // namespace fingerprint
