// A read-only byte stream over a scene file, or over bytes already in memory, with a
// movable position. Reads go through a window buffer, so the many small reads of the
// chunk format cost no system call each, and memory stays bounded whatever the file's
// size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

class OstrelSceneFile {
public:
    OstrelSceneFile() = default;
    ~OstrelSceneFile() { close(); }
    OstrelSceneFile(const OstrelSceneFile&) = delete;
    OstrelSceneFile& operator=(const OstrelSceneFile&) = delete;

    // Opens an existing file for reading; false when it cannot be opened.
    bool open(const char* path);
    // Serves the given bytes as if they were a file's contents.
    void openBytes(std::vector<std::uint8_t> bytes);
    void close();
    bool isOpen() const { return file_ != nullptr || memoryOpen_; }

    // Reads up to count bytes at the position and moves past them. Returns how many
    // arrived: fewer at the end of the file, none while closed.
    std::size_t read(void* destination, std::size_t count) {
        // Most reads are a few bytes inside the window: copy them straight away.
        const std::int64_t offset = position_ - windowStart_;
        if (count != 0 && offset >= 0 && count <= window_.size() && static_cast<std::uint64_t>(offset) <= window_.size() - count) {
            std::memcpy(destination, window_.data() + offset, count);
            position_ += static_cast<std::int64_t>(count);
            bytesRead_ += count;
            return count;
        }
        return readAcrossWindows(destination, count);
    }

    // The next count bytes where they lie in the window, the position moved past
    // them, when the window holds them all; null (nothing moved) when it does not, and
    // the caller reads them instead. Spares the copy, and the stall of reading back
    // whole what was just written in pieces.
    const std::uint8_t* peek(std::size_t count) { return peekAt(position_, count); }

    // The count bytes at a position where they lie in the window, the position then
    // just past them; null (nothing moved) when the window does not hold them all. A
    // walk's chunk headers are read so: a seek and a read each would cost more than
    // the header.
    const std::uint8_t* peekAt(std::int64_t at, std::size_t count) {
        const std::int64_t offset = at - windowStart_;
        if (count == 0 || at < 0 || offset < 0 || count > window_.size() ||
            static_cast<std::uint64_t>(offset) > window_.size() - count)
            return nullptr;
        position_ = at + static_cast<std::int64_t>(count);
        bytesRead_ += count;
        return window_.data() + offset;
    }

    // Moves the position by distance. A move to before the start fails and leaves the
    // position unchanged; a move past the end succeeds, and the next read finds nothing.
    bool seekRelative(std::int64_t distance) {
        if (!isOpen()) return false;
        if (distance < 0 && -distance > position_) return false;
        position_ += distance;
        return true;
    }
    void seekStart() { position_ = 0; }

    std::int64_t position() const { return position_; }
    std::int64_t size() const { return size_; }
    // How many bytes have come from the file since it was opened: what the walks cost.
    std::uint64_t bytesFetched() const { return bytesFetched_; }
    // How many bytes reads have taken, from the file or from memory: what the load's
    // work grows with.
    std::uint64_t bytesRead() const { return bytesRead_; }

private:
    std::size_t readAcrossWindows(void* destination, std::size_t count);
    bool fill();

    static constexpr std::size_t WindowSize = 64 * 1024;

    std::FILE* file_ = nullptr;
    bool memoryOpen_ = false;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
    std::vector<std::uint8_t> window_;
    std::int64_t windowStart_ = 0;  // file offset of window_[0]
    std::vector<std::uint8_t> spare_;  // the window used before window_
    std::int64_t spareStart_ = 0;
    std::uint64_t bytesFetched_ = 0;
    std::uint64_t bytesRead_ = 0;
};
