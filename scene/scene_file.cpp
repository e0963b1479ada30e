#include "scene/scene_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

bool seekAbsolute(std::FILE* file, std::int64_t offset, int origin) {
#ifdef _WIN32
    return _fseeki64(file, offset, origin) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), origin) == 0;
#endif
}

std::int64_t tell(std::FILE* file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return static_cast<std::int64_t>(ftello(file));
#endif
}

}  // namespace

bool OstrelSceneFile::open(const char* path) {
    close();
    if (path == nullptr) return false;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::int64_t size = -1;
    if (seekAbsolute(file, 0, SEEK_END)) size = tell(file);
    if (size < 0) {
        std::fclose(file);
        return false;
    }
    file_ = file;
    size_ = size;
    bytesFetched_ = 0;
    bytesRead_ = 0;
    position_ = 0;
    windowStart_ = 0;
    window_.clear();
    spare_.clear();
    spareStart_ = 0;
    return true;
}

void OstrelSceneFile::openBytes(std::vector<std::uint8_t> bytes) {
    close();
    window_ = std::move(bytes);
    windowStart_ = 0;
    size_ = static_cast<std::int64_t>(window_.size());
    position_ = 0;
    bytesRead_ = 0;
    memoryOpen_ = true;
}

void OstrelSceneFile::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    memoryOpen_ = false;
    window_.clear();
    window_.shrink_to_fit();
    spare_.clear();
    spare_.shrink_to_fit();
    spareStart_ = 0;
    size_ = 0;
    position_ = 0;
    windowStart_ = 0;
}

bool OstrelSceneFile::fill() {
    if (file_ == nullptr || position_ >= size_) return false;
    // Windows start at multiples of their size, so that a read that runs a little
    // past one window and then goes back finds the two windows it needs, each fetched
    // once, instead of a third that overlaps both.
    const std::int64_t start = position_ - position_ % static_cast<std::int64_t>(WindowSize);
    if (!seekAbsolute(file_, start, SEEK_SET)) return false;
    window_.resize(WindowSize);
    const std::size_t got = std::fread(window_.data(), 1, WindowSize, file_);
    window_.resize(got);
    windowStart_ = start;
    bytesFetched_ += got;
    return got > 0;
}

std::size_t OstrelSceneFile::readAcrossWindows(void* destination, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(destination);
    std::size_t done = 0;
    while (done < count && position_ < size_) {
        const std::int64_t windowEnd = windowStart_ + static_cast<std::int64_t>(window_.size());
        const std::int64_t spareEnd = spareStart_ + static_cast<std::int64_t>(spare_.size());
        const bool inWindow = position_ >= windowStart_ && position_ < windowEnd;
        const bool inSpare = position_ >= spareStart_ && position_ < spareEnd;
        if (file_ != nullptr && !inWindow && !inSpare && count - done >= WindowSize) {
            // A list longer than a window goes straight from the file to its place:
            // through the window it would be copied twice.
            const std::size_t whole = (count - done) / WindowSize * WindowSize;
            if (!seekAbsolute(file_, position_, SEEK_SET)) break;
            const std::size_t got = std::fread(out + done, 1, whole, file_);
            bytesFetched_ += got;
            done += got;
            position_ += static_cast<std::int64_t>(got);
            if (got < whole) break;
            continue;
        }
        if (!inWindow) {
            // Two windows, the one used last kept: a read that goes back a little
            // into the window before finds it still there.
            std::swap(window_, spare_);
            std::swap(windowStart_, spareStart_);
            const std::int64_t otherEnd = windowStart_ + static_cast<std::int64_t>(window_.size());
            if (position_ >= windowStart_ && position_ < otherEnd) continue;
            if (!fill()) break;
            continue;
        }
        const auto offset = static_cast<std::size_t>(position_ - windowStart_);
        const std::size_t n = std::min(count - done, window_.size() - offset);
        std::memcpy(out + done, window_.data() + offset, n);
        done += n;
        position_ += static_cast<std::int64_t>(n);
    }
    bytesRead_ += done;
    return done;
}
