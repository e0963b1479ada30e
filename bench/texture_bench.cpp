// Times loading images into mip-mapped textures on the real device: a 2,048 x 2,048
// JPEG and PNG made here, and the largest real texture when the real scene files are
// there. Prints the best and median of several loads; checks nothing.
#include <windows.h>
#include <d3d8.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/device.h"
#include "render/image/image.h"
#include "tests/image_encoders.h"

namespace {

std::vector<std::uint8_t> photoLikeSamples(int size) {
    std::vector<std::uint8_t> rgb(std::size_t(size) * size * 3);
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

std::string writeTemporary(const char* name, const std::vector<std::uint8_t>& bytes) {
    const auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path.string();
}

void timeLoads(OstrelDevice& device, const char* label, const std::string& path, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        IDirect3DTexture8* texture = device.textureCache->load(path.c_str());
        const auto end = std::chrono::steady_clock::now();
        if (texture == nullptr) {
            std::printf("%s: failed to load\n", label);
            return;
        }
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        device.textureCache->releaseAll();
    }
    std::sort(times.begin(), times.end());
    std::printf("%s: best %.1f ms, median %.1f ms over %d loads\n", label, times.front(), times[times.size() / 2],
                runs);
}

}  // namespace

int main(int argc, char** argv) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "OstrelBench";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "OstrelBench", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    try {
        OstrelDevice device(window, 640, 480, 32, 5, 2);
        const int size = 2048;
        const auto samples = photoLikeSamples(size);
        const std::string jpeg = writeTemporary("ostrel_bench.jpg", encodeJpeg(samples, size, size, 3, 90));
        const std::string png = writeTemporary("ostrel_bench.png", encodePng(samples.data(), size, size, PNG_FORMAT_RGB));
        timeLoads(device, "2048 x 2048 JPEG to a mip-mapped texture", jpeg, 7);
        timeLoads(device, "2048 x 2048 PNG to a mip-mapped texture", png, 7);
        if (argc > 1) timeLoads(device, argv[1], argv[1], 7);
        std::filesystem::remove(jpeg);
        std::filesystem::remove(png);
        device.release();
    } catch (const OstrelInitException&) {
        std::printf("no Direct3D 8 device\n");
        return 1;
    }
    DestroyWindow(window);
    return 0;
}
