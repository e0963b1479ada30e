// 3DS scenes for the loading tests, written chunk by chunk in the order the loaders
// read them, with every part open to change so a test can break one thing at a time.
#pragma once

#include <string>
#include <vector>

#include "scene/chunk_ids.h"
#include "tests/chunk_writer.h"

struct MapSpec {
    std::uint16_t id;  // chunk::TextureMap, BumpMap, ReflectionMap or OpacityMap
    std::string file;
};

struct MaterialSpec {
    std::string name = "Paint";
    std::uint8_t ambient[3] = {10, 20, 30};
    std::uint8_t diffuse[3] = {200, 100, 50};
    std::uint8_t specular[3] = {255, 200, 1};
    std::uint16_t shininess = 50, strength = 100, transparency = 0, selfIllumination = 0;
    std::uint16_t colorChunk = chunk::Color24;       // the sub-chunk id inside each colour chunk
    std::uint16_t percentageChunk = chunk::Percentage;  // the sub-chunk id inside each percentage chunk
    bool selfIlluminationChunk = true;
    std::vector<MapSpec> maps;
    // A top-level chunk of the entry (colour or percentage) written under another id.
    std::uint16_t renamedChunk = 0, renamedTo = 0;
    // The ids of the two headers inside each map chunk.
    std::uint16_t mapPercentageChunk = chunk::Percentage, mapFileNameChunk = chunk::MapFileName;
};

inline void writeMaterial(ChunkWriter& w, const MaterialSpec& m) {
    const auto id = [&m](std::uint16_t wanted) { return wanted == m.renamedChunk ? m.renamedTo : wanted; };
    w.begin(chunk::MaterialEntry);
    w.begin(chunk::MaterialName).string(m.name).end();
    const std::uint8_t* colors[3] = {m.ambient, m.diffuse, m.specular};
    const std::uint16_t colorIds[3] = {chunk::AmbientColor, chunk::DiffuseColor, chunk::SpecularColor};
    for (int i = 0; i < 3; ++i)
        w.begin(id(colorIds[i])).begin(m.colorChunk).byte(colors[i][0]).byte(colors[i][1]).byte(colors[i][2]).end().end();
    const std::pair<std::uint16_t, std::uint16_t> percentages[] = {
        {chunk::Shininess, m.shininess}, {chunk::ShininessStrength, m.strength}, {chunk::Transparency, m.transparency}};
    for (const auto& [chunkId, value] : percentages)
        w.begin(id(chunkId)).begin(m.percentageChunk).word(value).end().end();
    if (m.selfIlluminationChunk) w.begin(chunk::SelfIllumination).begin(chunk::Percentage).word(m.selfIllumination).end().end();
    for (const MapSpec& map : m.maps) {
        w.begin(map.id);
        if (map.id != chunk::OpacityMap) {
            w.begin(m.mapPercentageChunk).word(100).end();
            w.begin(m.mapFileNameChunk).string(map.file).end();
        } else {
            w.begin(chunk::Percentage).word(100).end();
        }
        w.end();
    }
    w.end();
}

struct ObjectSpec {
    std::string name = "Box";
    std::vector<float> positions = {1, 2, 3, 4, 5, 6, 7, 8, 10, 0, 0, 0};  // file axes, 3 per vertex
    std::vector<float> mapping = {0, 0, 1, 0, 1, 1, 0, 1};               // u, v per vertex; empty: no chunk
    int mappingCountDelta = 0;  // added to the stored mapping count
    std::vector<std::uint16_t> faces = {0, 1, 2, 0, 2, 3};  // a, b, c per face
    float axes[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30};
    std::string material = "Paint";  // empty: no face material group
    bool axesBeforeFaces = true;
    std::uint16_t extraChunkBeforeAxes = 0;  // a chunk of this id between the mapping and the axes
    std::uint16_t extraChunkBeforeFaces = 0;  // a chunk of this id between the axes and the face list
    std::uint16_t vertexListId = chunk::VertexList;
};

inline void writeObject(ChunkWriter& w, const ObjectSpec& o) {
    w.begin(chunk::NamedObject).string(o.name).begin(chunk::TriangleMesh);
    const std::uint16_t vertexCount = static_cast<std::uint16_t>(o.positions.size() / 3);
    w.begin(o.vertexListId).word(vertexCount);
    for (float p : o.positions) w.real(p);
    w.end();
    if (!o.mapping.empty()) {
        w.begin(chunk::MappingCoordinates).word(static_cast<std::uint16_t>(vertexCount + o.mappingCountDelta));
        for (float uv : o.mapping) w.real(uv);
        w.end();
    }
    if (o.extraChunkBeforeAxes != 0) w.begin(o.extraChunkBeforeAxes).dword(0).end();
    const auto axes = [&] {
        w.begin(chunk::LocalAxes);
        for (float v : o.axes) w.real(v);
        w.end();
    };
    if (o.axesBeforeFaces) axes();
    if (o.extraChunkBeforeFaces != 0) w.begin(o.extraChunkBeforeFaces).dword(0).end();
    w.begin(chunk::FaceList).word(static_cast<std::uint16_t>(o.faces.size() / 3));
    for (std::size_t i = 0; i + 2 < o.faces.size(); i += 3) w.word(o.faces[i]).word(o.faces[i + 1]).word(o.faces[i + 2]).word(7);
    if (!o.material.empty()) {
        w.begin(chunk::FaceMaterialGroup).string(o.material).word(static_cast<std::uint16_t>(o.faces.size() / 3));
        for (std::size_t i = 0; i < o.faces.size() / 3; ++i) w.word(static_cast<std::uint16_t>(i));
        w.end();
    }
    w.end();
    if (!o.axesBeforeFaces) axes();
    w.end().end();
}

inline std::vector<std::uint8_t> buildScene(const std::vector<MaterialSpec>& materials,
                                            const std::vector<ObjectSpec>& objects) {
    ChunkWriter w;
    w.begin(chunk::Main).begin(0x0002).dword(3).end();
    w.begin(chunk::Editor).begin(0x3D3E).dword(3).end();
    for (const MaterialSpec& m : materials) writeMaterial(w, m);
    for (const ObjectSpec& o : objects) writeObject(w, o);
    w.end().end();
    return w.bytes();
}
