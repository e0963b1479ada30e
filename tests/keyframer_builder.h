// Keyframer sections for tests, laid out as writers lay them out, and scene files
// whose objects they place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/animation.h"
#include "scene/chunk_ids.h"
#include "scene/keyframer.h"
#include "tests/chunk_writer.h"
#include "tests/scene_builder.h"

inline OstrelKey keyAt(float frame, float a, float b = 0, float c = 0, float d = 0) {
    OstrelKey k;
    k.frame = frame;
    k.value[0] = a;
    k.value[1] = b;
    k.value[2] = c;
    k.value[3] = d;
    return k;
}

// A keyframer section's contents as a writer lays them out.
struct NodeSpec {
    std::uint16_t chunkId = keyframer::ObjectNode;
    std::uint16_t id = 0;
    std::string name;
    std::uint16_t parent = 0xFFFF;
    std::vector<OstrelKey> positions, rotations;
};

inline void writeTrack(ChunkWriter& w, std::uint16_t id, const std::vector<OstrelKey>& keys, int values) {
    w.begin(id).word(0).dword(0).dword(0).dword(static_cast<std::uint32_t>(keys.size()));
    for (const OstrelKey& k : keys) {
        w.dword(static_cast<std::uint32_t>(k.frame)).word(0);
        for (int v = 0; v < values; ++v) w.real(k.value[v]);
    }
    w.end();
}

inline std::vector<std::uint8_t> keyframerBytes(const std::vector<NodeSpec>& nodes, std::int32_t start = 0,
                                         std::int32_t end = 100) {
    ChunkWriter w;
    w.begin(keyframer::Frames).dword(std::uint32_t(start)).dword(std::uint32_t(end)).end();
    w.begin(0xB0FF).dword(12345).end();  // a chunk the reader does not know
    for (const NodeSpec& node : nodes) {
        w.begin(node.chunkId);
        w.begin(keyframer::NodeId).word(node.id).end();
        w.begin(keyframer::NodeHeader).string(node.name).word(0).word(0).word(node.parent).end();
        if (!node.positions.empty()) writeTrack(w, keyframer::PositionTrack, node.positions, 3);
        if (!node.rotations.empty()) writeTrack(w, keyframer::RotationTrack, node.rotations, 4);
        w.end();
    }
    return w.bytes();
}

// A scene file whose objects the keyframer given (a section's contents) places.
inline std::vector<std::uint8_t> animatedScene(const std::vector<ObjectSpec>& objects, const std::vector<std::uint8_t>& section) {
    ChunkWriter w;
    w.begin(chunk::Main).begin(0x0002).dword(3).end();
    w.begin(chunk::Editor).begin(0x3D3E).dword(3).end();
    for (const ObjectSpec& o : objects) writeObject(w, o);
    w.end();
    w.begin(keyframer::Section);
    for (std::uint8_t b : section) w.byte(b);
    w.end().end();
    return w.bytes();
}
