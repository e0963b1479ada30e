// What tells one version of one file from every other, however a path spells it.
#pragma once

#include <cstddef>
#include <cstdint>

// One version of one file, whatever the path that reached it: the volume and the file's
// index on it, with its size and time of writing, so that a file written again or
// replaced is another version.
struct OstrelFileIdentity {
    std::uint32_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::uint64_t written = 0;
    bool operator==(const OstrelFileIdentity& other) const {
        return volume == other.volume && index == other.index && size == other.size && written == other.written;
    }
};

struct OstrelFileIdentityHash {
    std::size_t operator()(const OstrelFileIdentity& id) const {
        std::uint64_t h = id.index * 0x9E3779B97F4A7C15ull;
        h ^= (std::uint64_t(id.volume) << 32 | (id.size & 0xFFFFFFFFu)) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        h ^= id.written + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};
