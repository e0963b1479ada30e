// Times loading images into mip-mapped textures on the real device: a 2,048 x 2,048
// JPEG and PNG made here, and the image named on the command line. Natively, without a
// device, it times the portable part instead: decodeImage and the halving of every
// level, with a copy of each level as an upload would make. Beside each JPEG and
// PNG load, in the same run, it times the limit such a load could reach: the image
// library alone decoding the same bytes into a buffer of the texture's layout, one
// halving pass per mip level, and one copy of every level, as a texture upload would.
// Prints the best and median of several runs and the ratio of the bests; checks nothing.
#ifdef _WIN32
#include <windows.h>
#include <d3d8.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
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
#include "render/image/image.h"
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

// The pixels in the texture's layout, with no zero-filling: as a fresh texture's memory.
struct Buffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    explicit Buffer(std::size_t size) : bytes(new std::uint8_t[size]) {}
};

// The mip chain and the copy of every level that follow a decode in the limit.
void mipsAndCopy(std::uint8_t* first, std::uint32_t width, std::uint32_t height) {
    std::size_t total = std::size_t(width) * height * 4;
    for (std::uint32_t w = width, h = height; w > 1 || h > 1;) {
        w = halvedSide(w);
        h = halvedSide(h);
        total += std::size_t(w) * h * 4;
    }
    Buffer chain(total - std::size_t(width) * height * 4), copy(total);
    const std::uint8_t* above = first;
    std::uint8_t* below = chain.bytes.get();
    for (std::uint32_t w = width, h = height; w > 1 || h > 1;) {
        halvePixels(above, std::size_t(w) * 4, w, h, below, std::size_t(halvedSide(w)) * 4);
        above = below;
        below += std::size_t(halvedSide(w)) * halvedSide(h) * 4;
        w = halvedSide(w);
        h = halvedSide(h);
    }
    std::memcpy(copy.bytes.get(), first, std::size_t(width) * height * 4);
    std::memcpy(copy.bytes.get() + std::size_t(width) * height * 4, chain.bytes.get(),
                total - std::size_t(width) * height * 4);
}

bool jpegLimit(const Bytes& file) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    const std::uint32_t width = info.output_width, height = info.output_height;
    Buffer pixels(std::size_t(width) * height * 4);
    JSAMPROW rows[16];
    while (info.output_scanline < height) {
        const JDIMENSION y = info.output_scanline, count = std::min<JDIMENSION>(16, height - y);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels.bytes.get() + std::size_t(y + i) * width * 4;
        jpeg_read_scanlines(&info, rows, count);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    mipsAndCopy(pixels.bytes.get(), width, height);
    return true;
}

struct PngSource {
    const Bytes* file;
    std::size_t position;
};

bool pngLimit(const Bytes& file) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngSource source{&file, 0};
    std::unique_ptr<Buffer> pixels;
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
    pixels = std::make_unique<Buffer>(std::size_t(width) * height * 4);
    png_bytep rows[16];
    for (std::uint32_t y = 0; y < height;) {
        const std::uint32_t count = std::min<std::uint32_t>(16, height - y);
        for (std::uint32_t i = 0; i < count; ++i) rows[i] = pixels->bytes.get() + std::size_t(y + i) * width * 4;
        png_read_rows(png, rows, nullptr, count);
        y += count;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    mipsAndCopy(pixels->bytes.get(), width, height);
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

// The portable part of a load, from bytes in memory.
bool load(Loader&, const std::string&, const Bytes& file, double& ms) {
    const auto start = Clock::now();
    OstrelImage image;
    if (!decodeImage(file.data(), file.size(), image)) return false;
    std::vector<OstrelImage> levels;
    levels.push_back(std::move(image));
    while (levels.back().width > 1 || levels.back().height > 1) levels.push_back(halveImage(levels.back()));
    std::size_t total = 0;
    for (const OstrelImage& level : levels) total += level.pixels.size() * 4;
    Buffer copy(total);
    std::uint8_t* out = copy.bytes.get();
    for (const OstrelImage& level : levels) {
        std::memcpy(out, level.pixels.data(), level.pixels.size() * 4);
        out += level.pixels.size() * 4;
    }
    ms = millisecondsSince(start);
    return true;
}
#endif

// Loads and limit runs take turns, so that whatever else the machine does weighs on
// both alike.
void timeLoads(Loader& loader, const char* label, const std::string& path, int runs, bool (*limit)(const Bytes&)) {
    const Bytes file = readFile(path);
    Timings project, bound;
    for (int i = 0; i < runs; ++i) {
        double ms = 0;
        if (!load(loader, path, file, ms)) {
            std::printf("%s: failed to load\n", label);
            return;
        }
        project.times.push_back(ms);
        if (limit != nullptr) {
            const auto limitStart = Clock::now();
            if (!limit(file)) {
                std::printf("%s: the limit could not decode the file\n", label);
                return;
            }
            bound.times.push_back(millisecondsSince(limitStart));
        }
    }
    std::printf("%s: best %.1f ms, median %.1f ms over %d loads\n", label, project.best(), project.median(), runs);
    if (limit != nullptr)
        std::printf("  limit (library decode to the final layout, one pass a mip level, one copy): best %.1f ms, "
                    "median %.1f ms; ratio of the bests %.2f\n",
                    bound.best(), bound.median(), project.best() / bound.best());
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
