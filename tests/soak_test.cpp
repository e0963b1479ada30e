// Long use: the sample objects loaded again and again, then shut-down. Memory and
// handles stay bounded, apart from the texture cache, which keeps every texture it
// loads; and shut-down leaves no Direct3D object alive.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "scene/scene_reader.h"
#include "tests/render_support.h"

namespace {

struct Usage {
    SIZE_T privateBytes;
    DWORD handles;
};

// Under Wine, the Linux process that runs this program: the one whose command line
// names this program's file. (Wine opens files in its server, so /proc/self would be
// the server's.)
std::filesystem::path linuxProcess() {
    char module[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, module, sizeof module);
    const std::string name = std::filesystem::path(module).filename().string();
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("Z:/proc", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string pid = it->path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream cmdline(it->path() / "cmdline", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (text.find(name) != std::string::npos && text.find("wine-run") == std::string::npos) return it->path();
    }
    return {};
}

// The platform's own counts; under Wine, which reports none, those of the Linux process
// that Wine runs the program in (its resident memory and its open descriptors).
Usage usage() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof counters);
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    Usage result{counters.PrivateUsage, handles};
    if (result.privateBytes != 0 && result.handles != 0) return result;
    static const std::filesystem::path process = linuxProcess();
    if (process.empty()) return result;
    std::ifstream status(process / "status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) result.privateBytes = std::stoull(line.substr(6)) * 1024;
    std::error_code error;
    result.handles = 0;
    for (auto it = std::filesystem::directory_iterator(process / "fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++result.handles;
    return result;
}

std::string sample(const char* name) { return std::string(OSTREL_SAMPLES_DIR) + "/" + name; }

}  // namespace

TEST(Soak, HundredsOfLoadsThenShutDown) {
    TestWindow window;
    auto device = std::make_unique<OstrelDevice>(window.handle(), 640, 480, 32, 5, 2);
    std::unique_ptr<OstrelMesh> mesh;
    struct Object {
        std::string file;
        const char* name;
        int textures;  // maps each load adds to the cache
    };
    const std::vector<Object> untextured = {{sample("scene.3ds"), "Box", 0},
                                            {sample("scene.3ds"), "Pyramid", 0},
                                            {sample("scene.3ds"), "Torus", 0},
                                            {sample("scene.3ds"), "Cylinder", 0}};
    const auto load = [&](const Object& object) {
        OstrelSceneReader reader(device.get());
        ASSERT_TRUE(reader.open(object.file.c_str())) << object.file;
        ASSERT_TRUE(reader.loadObject(object.name, mesh)) << object.name;
        reader.close();
        // Drawn and presented once, as a frame would: the device holds it and lets go
        // of it too, and only a presented frame lets the driver free what it kept.
        device->device->BeginScene();
        device->drawSolid(*mesh);
        device->device->EndScene();
        device->device->Present(nullptr, nullptr, nullptr, nullptr);
    };

    // Warm up, then hundreds of loads of objects without maps: nothing may pile up.
    for (const Object& object : untextured) load(object);
    const Usage before = usage();
    ASSERT_GT(before.privateBytes, 0u) << "no way to read the process's memory here";
    for (int round = 0; round < 100; ++round) {
        for (const Object& object : untextured) load(object);
        if (round % 25 == 0) load({sample("large.3ds"), "Terrain", 1});
    }
    const Usage after = usage();
    std::printf("404 loads: %zu KiB private and %lu handles before, %zu KiB and %lu after\n",
                static_cast<std::size_t>(before.privateBytes / 1024), static_cast<unsigned long>(before.handles),
                static_cast<std::size_t>(after.privateBytes / 1024), static_cast<unsigned long>(after.handles));
    EXPECT_LT(after.handles, before.handles + 20) << before.handles << " handles before, " << after.handles << " after";
    // Four loads of the terrain added small textures; everything else must be given back.
    EXPECT_LT(after.privateBytes, before.privateBytes + 16u * 1024 * 1024)
        << before.privateBytes / 1024 << " KiB before, " << after.privateBytes / 1024 << " KiB after";

    // Objects with maps: the cache grows by their textures, as documented, and by no more.
    const std::uint32_t cached = device->textureCache->count();
    for (int round = 0; round < 20; ++round) {
        load({sample("textured_cube.3ds"), "TexturedCube", 1});
        load({sample("mapped_sphere.3ds"), "Sphere", 3});
    }
    EXPECT_EQ(device->textureCache->count(), cached + 20 * (1 + 3));

    // Shut-down: the mesh, then the device. Once the viewer has let go of its own
    // references, nothing else holds the Direct3D device or object: every buffer and
    // texture is gone.
    IDirect3DDevice8* const direct3dDevice = device->device;
    IDirect3D8* const direct3d = device->direct3d;
    direct3dDevice->AddRef();
    direct3d->AddRef();
    mesh->destroy();
    mesh.reset();
    device->release();
    device.reset();
    EXPECT_EQ(direct3dDevice->Release(), 0u);
    EXPECT_EQ(direct3d->Release(), 0u);
}
