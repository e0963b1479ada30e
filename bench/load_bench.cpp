// Times loading one object from a 3DS file, best of several runs: file read, parse,
// normals and material. In the Windows build, with a device, the mesh's buffers and
// its textures are made on the device too.
//   load_bench FILE OBJECT [--no-device]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "scene/scene_reader.h"

#ifdef _WIN32
#include <windows.h>

#include "render/device.h"
#endif

namespace {

double loadOnce(OstrelDevice* device, const char* file, const char* object, std::unique_ptr<OstrelMesh>& mesh) {
    const auto start = std::chrono::steady_clock::now();
    OstrelSceneReader reader(device);
    if (!reader.open(file) || !reader.loadObject(object, mesh)) return -1;
    reader.close();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: load_bench FILE OBJECT\n");
        return 2;
    }
    OstrelDevice* device = nullptr;
#ifdef _WIN32
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "OstrelLoadBench";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "OstrelLoadBench", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
    std::unique_ptr<OstrelDevice> owned;
    const bool wantDevice = !(argc > 3 && std::string(argv[3]) == "--no-device");
    try {
        if (wantDevice) owned = std::make_unique<OstrelDevice>(window, 640, 480, 32, 5, 2);
        device = owned.get();
    } catch (const OstrelInitException&) {
        std::printf("no Direct3D 8 device: timing without one\n");
    }
#endif
    std::unique_ptr<OstrelMesh> mesh;
    std::vector<double> times;
    for (int run = 0; run < 15; ++run) {
        const double ms = loadOnce(device, argv[1], argv[2], mesh);
        if (ms < 0) {
            std::printf("could not load \"%s\" from %s\n", argv[2], argv[1]);
            return 1;
        }
        times.push_back(ms);
    }
    // The first load also pays for memory the process has never touched; later ones
    // may reuse what the allocator kept.
    const double first = times.front();
    std::sort(times.begin(), times.end());
    std::printf("%s \"%s\" (%u vertices, %u faces)%s: best %.2f ms, median %.2f ms over %zu loads; first %.2f ms\n",
                argv[1], argv[2], mesh->vertexCount, mesh->faceCount, device ? " with device buffers and textures" : "",
                times.front(), times[times.size() / 2], times.size(), first);
    if (mesh) mesh->destroy();
#ifdef _WIN32
    if (owned) owned->release();
#endif
    return 0;
}
