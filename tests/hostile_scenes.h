// 3DS files that are hard on a whole-scene load, as bytes, for the loading tests and
// the scene benchmark alike: lengths that overlap, many things missing, and one amount
// of geometry cut into ever more objects.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "scene/chunk_ids.h"
#include "tests/chunk_writer.h"
#include "tests/scene_builder.h"

namespace hostile {

inline std::string numberedName(const char* prefix, int index) {
    char name[40];
    std::snprintf(name, sizeof name, "%s%05d", prefix, index);
    return name;
}

// The vertex list's length when it holds as many vertices as its count claims.
constexpr std::uint32_t FullVertexListLength = 6 + 2 + 65535u * 12u;
constexpr std::uint32_t OverlappingObjectLength = 98;

// Each object's vertex list claims 65,535 vertices, and a length to match, inside an
// object only 98 bytes long: a loader that trusts the list rather than its parent
// reads (and allocates) some 768 KiB an object, across every object after it. The
// zeros at the end keep every claimed length inside the file, so that only the
// object's bound can refuse it.
inline std::vector<std::uint8_t> overlappingLengths(int objects) {
    ChunkWriter w;
    w.begin(chunk::Main).begin(0x0002).dword(3).end();
    w.begin(chunk::Editor).begin(0x3D3E).dword(3).end();
    for (int k = 0; k < objects; ++k) {
        const std::size_t start = w.offset();
        char name[8];
        std::snprintf(name, sizeof name, "L%04d", k % 10000);
        w.begin(chunk::NamedObject).string(name);
        w.begin(chunk::TriangleMesh);
        w.begin(chunk::VertexList).word(65535);
        // As many vertices as fit, then whole-byte padding up to the object's length.
        int written = 0;
        while (w.offset() + 12 <= start + OverlappingObjectLength) {
            w.real(float(k)).real(float(written)).real(0.0f);
            ++written;
        }
        while (w.offset() < start + OverlappingObjectLength) w.byte(0);
        w.endWithLength(FullVertexListLength);
        w.end();  // the mesh fits its object: only the vertex list runs on
        w.end();
    }
    // An unknown chunk of zeros long enough for the last vertex list's claim.
    w.begin(0x4F4F);
    for (std::uint32_t i = 0; i < FullVertexListLength; ++i) w.byte(0);
    w.end();
    w.end().end();
    return w.bytes();
}

// A square of two triangles, moved to cell k of a grid a hundred cells wide, its pivot
// at its middle.
inline ObjectSpec smallObject(int k, std::string name, std::string material) {
    ObjectSpec object;
    object.name = std::move(name);
    object.material = std::move(material);
    const float x = float(k % 100) * 2.0f, y = float(k / 100) * 2.0f;
    object.positions = {x, y, 0, x + 1, y, 0, x + 1, y + 1, 0, x, y + 1, 0};
    object.axes[9] = x + 0.5f;
    object.axes[10] = y + 0.5f;
    object.axes[11] = 0;
    return object;
}

// Every object names a material of its own that the file lacks: each miss is looked
// for, noted and reported, so a loader that searches the file or the notes anew for
// each one grows with the square of the objects.
inline std::vector<std::uint8_t> missingMaterials(int objects) {
    std::vector<ObjectSpec> list;
    list.reserve(objects);
    for (int k = 0; k < objects; ++k)
        list.push_back(smallObject(k, numberedName("Bare", k), numberedName("Absent", k)));
    return buildScene({}, list);
}

// Every object has a material of its own naming a map file of its own that is not
// there: each is a file-system look-up and a note, and nothing can be shared between
// them.
inline std::vector<std::uint8_t> missingMaps(int objects) {
    std::vector<MaterialSpec> materials;
    std::vector<ObjectSpec> list;
    materials.reserve(objects);
    list.reserve(objects);
    for (int k = 0; k < objects; ++k) {
        MaterialSpec material;
        material.name = numberedName("Mapped", k);
        material.maps = {{chunk::TextureMap, numberedName("nothere", k) + ".png"}};
        materials.push_back(material);
        list.push_back(smallObject(k, numberedName("Tile", k), material.name));
    }
    return buildScene(materials, list);
}

// The same geometry, 10,000 open triangular prisms of 6 vertices and 6 faces (60,000
// of each, within one object's 16-bit counts), cut evenly into the given number of
// objects (1, 10, 1,000 or 10,000), all naming one plain material: what a load costs
// an object beyond its vertices and faces.
constexpr int SameTotalPrisms = 10000;
inline std::vector<std::uint8_t> sameTotalSize(int objects) {
    const int perObject = SameTotalPrisms / objects;
    std::vector<ObjectSpec> list;
    list.reserve(objects);
    for (int o = 0; o < objects; ++o) {
        ObjectSpec object;
        object.name = numberedName("Part", o);
        object.material = "Paint";
        object.positions.clear();
        object.mapping.clear();
        object.faces.clear();
        float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
        for (int p = 0; p < perObject; ++p) {
            const int cell = o * perObject + p;  // a 100 x 100 grid
            const float cx = float(cell % 100) * 3.0f, cy = float(cell / 100) * 3.0f;
            const auto base = static_cast<std::uint16_t>(object.positions.size() / 3);
            for (int end = 0; end < 2; ++end) {
                for (int corner = 0; corner < 3; ++corner) {
                    const float x = cx + (corner == 1 ? 1.0f : 0.0f), y = cy + (corner == 2 ? 1.0f : 0.0f);
                    const float z = end * 2.0f;
                    object.positions.insert(object.positions.end(), {x, y, z});
                    object.mapping.insert(object.mapping.end(), {corner * 0.5f, float(end)});
                    const float at[3] = {x, y, z};
                    for (int a = 0; a < 3; ++a) {
                        low[a] = at[a] < low[a] ? at[a] : low[a];
                        high[a] = at[a] > high[a] ? at[a] : high[a];
                    }
                }
            }
            for (int side = 0; side < 3; ++side) {
                const auto a = static_cast<std::uint16_t>(base + side);
                const auto b = static_cast<std::uint16_t>(base + (side + 1) % 3);
                object.faces.insert(object.faces.end(), {a, b, static_cast<std::uint16_t>(b + 3)});
                object.faces.insert(object.faces.end(), {a, static_cast<std::uint16_t>(b + 3),
                                                         static_cast<std::uint16_t>(a + 3)});
            }
        }
        for (int a = 0; a < 3; ++a) object.axes[9 + a] = (low[a] + high[a]) * 0.5f;
        list.push_back(std::move(object));
    }
    MaterialSpec paint;
    paint.name = "Paint";
    return buildScene({paint}, list);
}

}  // namespace hostile
