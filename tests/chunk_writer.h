// Builds 3DS bytes in memory for tests: nested chunks whose lengths are filled in when
// they are closed, and the primitive values of the format in little-endian order.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class ChunkWriter {
public:
    ChunkWriter& begin(std::uint16_t id) {
        word(id);
        open_.push_back(bytes_.size() - 2);
        return dword(0);
    }
    // Closes the innermost chunk with its true length.
    ChunkWriter& end() {
        const std::size_t start = open_.back();
        open_.pop_back();
        return patchLength(start, static_cast<std::uint32_t>(bytes_.size() - start));
    }
    // Closes the innermost chunk with a length of the test's choosing.
    ChunkWriter& endWithLength(std::uint32_t length) {
        const std::size_t start = open_.back();
        open_.pop_back();
        return patchLength(start, length);
    }
    ChunkWriter& byte(std::uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    ChunkWriter& word(std::uint16_t v) { return byte(v & 0xFF).byte(v >> 8); }
    ChunkWriter& dword(std::uint32_t v) { return word(v & 0xFFFF).word(v >> 16); }
    ChunkWriter& real(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return dword(bits);
    }
    ChunkWriter& string(const std::string& s) {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return byte(0);
    }
    // Offset of the next byte to be written.
    std::size_t offset() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    ChunkWriter& patchLength(std::size_t start, std::uint32_t length) {
        for (int i = 0; i < 4; ++i) bytes_[start + 2 + i] = static_cast<std::uint8_t>(length >> (8 * i));
        return *this;
    }

    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> open_;
};
