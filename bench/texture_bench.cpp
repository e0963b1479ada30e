// Times loading images into mip-mapped textures on the real device: a 2,048 x 2,048
// JPEG and PNG made here, and the image named on the command line. Natively, without a
// device, it times the portable part instead: the project's decoder writing into fresh
// memory as into a texture, and the mip chain made level by level. Beside each JPEG and
// PNG load, in the same run, it times the limit such a load could reach: the image
// library alone decoding the same bytes into a buffer of the texture's layout, one
// halving pass per mip level, and one copy of every level, as a texture upload would.
// Prints the best and median of several runs and the ratio of the bests; checks nothing.
#ifdef _WIN32
#include <windows.h>
#include <d3d8.h>
#endif

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include "render/device.h"
#endif
#include "image/image.h"
#include "tests/image_encoders.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes photoLikeSamples(int size) {
    Bytes rgb(std::size_t(size) * size * 3);
    std::uint32_t noise = 12345;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            noise = noise * 1664525u + 1013904223u;
            std::uint8_t* p = &rgb[(std::size_t(y) * size + x) * 3];
            p[0] = std::uint8_t(128 + 100 * std::sin(x * 0.01) + ((noise >> 24) & 15));
            p[1] = std::uint8_t(128 + 100 * std::cos(y * 0.013) + ((noise >> 16) & 15));
            p[2] = std::uint8_t((x ^ y) & 0xFF);
        }
    return rgb;
}

std::string writeTemporary(const char* name, const Bytes& bytes) {
    const auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path.string();
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Memory straight from the system, as a new texture's is: every page faults when first
// written, whatever the allocator would have kept from the run before.
class Buffer {
public:
    explicit Buffer(std::size_t size) : size_(size) {
#ifdef _WIN32
        bytes_ = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
#else
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        bytes_ = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
#endif
        if (bytes_ == nullptr) std::abort();
    }
    ~Buffer() {
        if (bytes_ == nullptr) return;
#ifdef _WIN32
        VirtualFree(bytes_, 0, MEM_RELEASE);
#else
        munmap(bytes_, size_);
#endif
    }
    Buffer(Buffer&& other) noexcept : bytes_(other.bytes_), size_(other.size_) { other.bytes_ = nullptr; }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    std::uint8_t* get() const { return bytes_; }

private:
    std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
};

// Where the limit's buffers come from. The copy's target stands for the texture, whose
// memory is new for every texture: its pages fault when first written, which costs
// much on some machines (about 25 us a page on the one these figures were taken on,
// about 100 ms for the 21 MiB of a 2,048-square chain). The decoded image and the
// chain before the copy are kept from the run before (the limit proper), or fresh too.
class Memory {
public:
    enum Slot { Decoded, Chain, Texture };
    // With kept buffers, those serve the decoded image and the chain.
    explicit Memory(std::vector<std::uint8_t>* kept = nullptr) : kept_(kept) {}
    std::uint8_t* get(Slot slot, std::size_t size) {
        if (kept_ == nullptr || slot == Texture) {
            fresh_.emplace_back(size);
            return fresh_.back().get();
        }
        if (kept_[slot].size() < size) kept_[slot].assign(size, 1);
        return kept_[slot].data();
    }

private:
    std::vector<std::uint8_t>* kept_;
    std::vector<Buffer> fresh_;
};

// The mip chain and the copy of every level that follow a decode in the limit.
void mipsAndCopy(Memory& memory, std::uint8_t* first, std::uint32_t width, std::uint32_t height) {
    std::size_t total = std::size_t(width) * height * 4;
    for (std::uint32_t w = width, h = height; w > 1 || h > 1;) {
        w = halvedSide(w);
        h = halvedSide(h);
        total += std::size_t(w) * h * 4;
    }
    std::uint8_t* chain = memory.get(Memory::Chain, total - std::size_t(width) * height * 4);
    std::uint8_t* copy = memory.get(Memory::Texture, total);
    const std::uint8_t* above = first;
    std::uint8_t* below = chain;
    for (std::uint32_t w = width, h = height; w > 1 || h > 1;) {
        halvePixels(above, std::size_t(w) * 4, w, h, below, std::size_t(halvedSide(w)) * 4);
        above = below;
        below += std::size_t(halvedSide(w)) * halvedSide(h) * 4;
        w = halvedSide(w);
        h = halvedSide(h);
    }
    std::memcpy(copy, first, std::size_t(width) * height * 4);
    std::memcpy(copy + std::size_t(width) * height * 4, chain, total - std::size_t(width) * height * 4);
}

bool jpegLimit(const Bytes& file, Memory& memory) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    const std::uint32_t width = info.output_width, height = info.output_height;
    std::uint8_t* pixels = memory.get(Memory::Decoded, std::size_t(width) * height * 4);
    JSAMPROW rows[16];
    while (info.output_scanline < height) {
        const JDIMENSION y = info.output_scanline, count = std::min<JDIMENSION>(16, height - y);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels + std::size_t(y + i) * width * 4;
        jpeg_read_scanlines(&info, rows, count);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    mipsAndCopy(memory, pixels, width, height);
    return true;
}

struct PngSource {
    const Bytes* file;
    std::size_t position;
};

bool pngLimit(const Bytes& file, Memory& memory) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngSource source{&file, 0};
    std::uint8_t* pixels = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t length) {
        auto* s = static_cast<PngSource*>(png_get_io_ptr(p));
        std::memcpy(out, s->file->data() + s->position, length);
        s->position += length;
    });
    png_read_info(png, info);
    const std::uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    pixels = memory.get(Memory::Decoded, std::size_t(width) * height * 4);
    png_bytep rows[16];
    for (std::uint32_t y = 0; y < height;) {
        const std::uint32_t count = std::min<std::uint32_t>(16, height - y);
        for (std::uint32_t i = 0; i < count; ++i) rows[i] = pixels + std::size_t(y + i) * width * 4;
        png_read_rows(png, rows, nullptr, count);
        y += count;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    mipsAndCopy(memory, pixels, width, height);
    return true;
}

struct Timings {
    std::vector<double> times;
    double best() const { return *std::min_element(times.begin(), times.end()); }
    double median() const {
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

#ifdef _WIN32
using Loader = OstrelDevice;

// The whole load: file, decoding, texture and mip chain.
bool load(OstrelDevice& device, const std::string& path, const Bytes&, double& ms) {
    const auto start = Clock::now();
    IDirect3DTexture8* texture = device.textureCache->load(path.c_str());
    ms = millisecondsSince(start);
    device.textureCache->releaseAll();
    return texture != nullptr;
}
#else
struct Loader {};

// Fresh memory for every level, as a new texture's, the first level given to the
// decoder.
class FreshLevels : public OstrelPixelTarget {
public:
    std::uint8_t* rows(std::uint32_t width, std::uint32_t height, bool, std::size_t& pitch) override {
        width_ = width;
        height_ = height;
        pitch = std::size_t(width) * 4;
        levels_.emplace_back(pitch * height);
        return levels_.back().get();
    }
    // Each level below from the one above, as the texture loader makes them.
    void mipChain() {
        for (std::uint32_t w = width_, h = height_; w > 1 || h > 1; w = halvedSide(w), h = halvedSide(h)) {
            levels_.emplace_back(std::size_t(halvedSide(w)) * halvedSide(h) * 4);
            halvePixels(levels_[levels_.size() - 2].get(), std::size_t(w) * 4, w, h, levels_.back().get(),
                        std::size_t(halvedSide(w)) * 4);
        }
    }

private:
    std::uint32_t width_ = 0, height_ = 0;
    std::vector<Buffer> levels_;
};

// What the texture loader does but the device's part: the project's decoder writing
// into fresh memory, and the mip chain level by level.
bool load(Loader&, const std::string&, const Bytes& file, double& ms) {
    const auto start = Clock::now();
    {
        FreshLevels levels;
        const bool jpeg = looksLikeJpeg(file.data(), file.size());
        const OstrelImageStatus status = jpeg ? decodeJpegInto(file.data(), file.size(), levels)
                                              : decodePngInto(file.data(), file.size(), levels);
        if (!status) return false;
        levels.mipChain();
    }
    ms = millisecondsSince(start);
    return true;
}
#endif

// Loads and limit runs take turns, so that whatever else the machine does weighs on
// both alike.
void timeLoads(Loader& loader, const char* label, const std::string& path, int runs,
               bool (*limit)(const Bytes&, Memory&)) {
    const Bytes file = readFile(path);
    Timings project, bound, allFresh;
    std::vector<std::uint8_t> kept[2];
    for (int i = 0; i < runs; ++i) {
        double ms = 0;
        if (!load(loader, path, file, ms)) {
            std::printf("%s: failed to load\n", label);
            return;
        }
        project.times.push_back(ms);
        if (limit != nullptr) {
            for (Timings* timings : {&bound, &allFresh}) {
                Memory memory(timings == &bound ? kept : nullptr);
                const auto limitStart = Clock::now();
                if (!limit(file, memory)) {
                    std::printf("%s: the limit could not decode the file\n", label);
                    return;
                }
                timings->times.push_back(millisecondsSince(limitStart));
            }
        }
    }
    std::printf("%s: best %.1f ms, median %.1f ms over %d loads\n", label, project.best(), project.median(), runs);
    if (limit != nullptr) {
        std::printf("  limit (library decode to the final layout, one pass a mip level, one copy into new memory): "
                    "best %.1f ms, median %.1f ms; ratio of the bests %.2f\n",
                    bound.best(), bound.median(), project.best() / bound.best());
        std::printf("  the same with the decoded image and the chain in new memory too: best %.1f ms, "
                    "median %.1f ms; ratio %.2f\n",
                    allFresh.best(), allFresh.median(), project.best() / allFresh.best());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int size = 2048, runs = 9;
    const Bytes samples = photoLikeSamples(size);
    const std::string jpeg = writeTemporary("ostrel_bench.jpg", encodeJpeg(samples, size, size, 3, 90));
    const std::string png = writeTemporary("ostrel_bench.png", encodePng(samples.data(), size, size, PNG_FORMAT_RGB));
#ifndef _WIN32
    Loader loader;
    timeLoads(loader, "2048 x 2048 JPEG, decoded and mip-mapped (no device)", jpeg, runs, jpegLimit);
    timeLoads(loader, "2048 x 2048 PNG, decoded and mip-mapped (no device)", png, runs, pngLimit);
    if (argc > 1) timeLoads(loader, argv[1], argv[1], runs, nullptr);
#else
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "OstrelBench";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "OstrelBench", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    try {
        OstrelDevice device(window, 640, 480, 32, 5, 2);
        timeLoads(device, "2048 x 2048 JPEG to a mip-mapped texture", jpeg, runs, jpegLimit);
        timeLoads(device, "2048 x 2048 PNG to a mip-mapped texture", png, runs, pngLimit);
        if (argc > 1) timeLoads(device, argv[1], argv[1], runs, nullptr);
        device.release();
    } catch (const OstrelInitException&) {
        std::printf("no Direct3D 8 device\n");
        return 1;
    }
    DestroyWindow(window);
#endif
    std::filesystem::remove(jpeg);
    std::filesystem::remove(png);
    return 0;
}
