// Times loading a whole scene of a thousand small objects, each with a material of its
// own, beside a file of exactly the same vertices and faces in as few objects as the
// format's 16-bit counts allow, both made here: loadAllObjects, then assemble, then, on
// a device, the merged meshes' buffers. For context it also times the thousand objects
// loaded one at a time, each by a search from the start of the file. With a device (the
// Windows build under Wine) it then measures the frame rate of the spinning scene drawn
// merged, the same objects drawn as a thousand meshes, and the reference file.
// Prints best and median figures and their ratios against the targets; checks nothing.
//   scene_bench [--no-device]
//   scene_bench --write DIR    (only writes the two files and their textures into DIR)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "geometry/mesh.h"
#include "geometry/scene.h"
#include "image/png_write.h"
#include "scene/scene_loader.h"
#include "scene/scene_reader.h"
#include "tests/scene_builder.h"

#ifdef _WIN32
#include <windows.h>

#include "render/device.h"
#include "view/camera.h"
#include "view/fit.h"
#include "view/light.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int ObjectCount = 1000;
constexpr int TextureCount = 10;
// Every object is a tube of Rings rings of Around vertices, closed at both ends by a
// fan: 100 vertices and 196 faces, the most faces a closed surface of that many
// vertices without holes can have.
constexpr int Rings = 10;
constexpr int Around = 10;
constexpr int TubeVertices = Rings * Around;
constexpr int TubeFaces = 2 * Around * (Rings - 1) + 2 * (Around - 2);
// The reference file's objects hold as many whole tubes as a 16-bit face count allows.
constexpr int TubesPerReferenceObject = 65535 / TubeFaces;
constexpr float Spacing = 6.0f;  // between neighbouring tubes on a 10 x 10 x 10 grid

const char* const ThousandName = "thousand_objects.3ds";
const char* const ReferenceName = "same_as_one.3ds";

std::string textureName(int index) { return "texture" + std::to_string(index) + ".png"; }

std::string numbered(const char* prefix, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%04d", prefix, index);
    return name;
}

// Appends tube k's vertices and faces to the object, numbered after those already
// there, in the file's axes.
void appendTube(int k, ObjectSpec& object) {
    const auto base = static_cast<std::uint16_t>(object.positions.size() / 3);
    const float cx = (k % 10 - 4.5f) * Spacing, cy = (k / 10 % 10 - 4.5f) * Spacing, cz = (k / 100 - 4.5f) * Spacing;
    const float radius = 1.5f, length = 4.0f;
    for (int ring = 0; ring < Rings; ++ring) {
        for (int step = 0; step < Around; ++step) {
            const float angle = 6.2831853f * step / Around;
            object.positions.insert(object.positions.end(),
                                    {cx + radius * std::cos(angle), cy + radius * std::sin(angle),
                                     cz + length * (float(ring) / (Rings - 1) - 0.5f)});
            object.mapping.insert(object.mapping.end(), {float(step) / Around, float(ring) / (Rings - 1)});
        }
    }
    const auto index = [base](int ring, int step) {
        return static_cast<std::uint16_t>(base + ring * Around + step % Around);
    };
    const auto triangle = [&object](std::uint16_t a, std::uint16_t b, std::uint16_t c) {
        object.faces.insert(object.faces.end(), {a, b, c});
    };
    // Every face wound the same way round, seen from outside, so that culling keeps
    // the same half of each tube in both files.
    for (int ring = 0; ring + 1 < Rings; ++ring) {
        for (int step = 0; step < Around; ++step) {
            triangle(index(ring, step), index(ring, step + 1), index(ring + 1, step + 1));
            triangle(index(ring, step), index(ring + 1, step + 1), index(ring + 1, step));
        }
    }
    for (int step = 1; step + 1 < Around; ++step) {
        triangle(index(0, 0), index(0, step + 1), index(0, step));
        triangle(index(Rings - 1, 0), index(Rings - 1, step), index(Rings - 1, step + 1));
    }
}

// An object's pivot at the middle of its vertices, as a modelling program would put it.
void centrePivot(ObjectSpec& object) {
    for (int axis = 0; axis < 3; ++axis) {
        float low = object.positions[axis], high = low;
        for (std::size_t i = axis; i < object.positions.size(); i += 3) {
            low = std::min(low, object.positions[i]);
            high = std::max(high, object.positions[i]);
        }
        object.axes[9 + axis] = (low + high) * 0.5f;
    }
}

ObjectSpec emptyObject(std::string name, std::string material) {
    ObjectSpec object;
    object.name = std::move(name);
    object.material = std::move(material);
    object.positions.clear();
    object.mapping.clear();
    object.faces.clear();
    return object;
}

MaterialSpec texturedMaterial(std::string name, int texture) {
    MaterialSpec material;
    material.name = std::move(name);
    for (int i = 0; i < 3; ++i) {
        material.ambient[i] = 60;
        material.diffuse[i] = 220;
    }
    material.maps = {{chunk::TextureMap, textureName(texture)}};
    return material;
}

// Every object with a material of its own; the materials differ only in their names
// and in which of the ten textures they name. The textures are taken in turn, so each
// one's objects lie all over the scene, as a real scene's materials do, and every merged
// mesh spans the whole scene.
std::vector<std::uint8_t> thousandObjects() {
    std::vector<MaterialSpec> materials;
    std::vector<ObjectSpec> objects;
    for (int k = 0; k < ObjectCount; ++k) {
        materials.push_back(texturedMaterial(numbered("Paint", k), k % TextureCount));
        objects.push_back(emptyObject(numbered("Tube", k), numbered("Paint", k)));
        appendTube(k, objects.back());
        centrePivot(objects.back());
    }
    return buildScene(materials, objects);
}

// The same tubes, vertex for vertex and face for face, in as few objects as will hold
// them, with one material naming one texture.
std::vector<std::uint8_t> sameAsOne() {
    std::vector<ObjectSpec> objects;
    for (int k = 0; k < ObjectCount; ++k) {
        if (k % TubesPerReferenceObject == 0)
            objects.push_back(emptyObject(numbered("Block", k / TubesPerReferenceObject), "Paint"));
        appendTube(k, objects.back());
    }
    for (ObjectSpec& object : objects) centrePivot(object);
    return buildScene({texturedMaterial("Paint", 0)}, objects);
}

bool writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The two scene files and their ten 64 x 64 textures, a checker of a colour each.
bool writeScenes(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    for (int t = 0; t < TextureCount; ++t) {
        std::vector<std::uint32_t> pixels(64 * 64);
        const std::uint32_t colour = 0x202020u + 0x1F0000u * (t % 5) + 0x00170Bu * t;
        for (std::uint32_t y = 0; y < 64; ++y)
            for (std::uint32_t x = 0; x < 64; ++x) pixels[y * 64 + x] = ((x / 8 + y / 8) % 2) ? colour : 0xF0F0F0u;
        if (!writePngFile((folder / textureName(t)).string().c_str(), 64, 64, pixels)) return false;
    }
    return writeFile(folder / ThousandName, thousandObjects()) && writeFile(folder / ReferenceName, sameAsOne());
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    std::vector<double> values;
    double best(bool highest = false) const {
        return highest ? *std::max_element(values.begin(), values.end())
                       : *std::min_element(values.begin(), values.end());
    }
    double median() const {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

IDirect3DDevice8* direct3dOf(OstrelDevice* device) {
#ifdef _WIN32
    return device ? device->device : nullptr;
#else
    (void)device;
    return nullptr;
#endif
}

// Each timed load starts with no texture made, as the viewer's first open of a file does:
// the thousand objects' file then pays for its ten textures and the reference for its one.
void forgetTextures(OstrelDevice* device) {
#ifdef _WIN32
    if (device && device->textureCache) device->textureCache->releaseAll();
#else
    (void)device;
#endif
}

// The scenes' folder, removed however the program ends.
struct TemporaryFolder {
    fs::path path;
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

struct LoadResult {
    std::size_t objects = 0;
    std::uint32_t vertices = 0, faces = 0;
    std::size_t meshes = 0;  // after merging
};

// What the viewer does for "every object": one pass through the file, the objects merged
// by material, the merged meshes' buffers made.
double loadWhole(OstrelDevice* device, const std::string& path, OstrelScene& scene, LoadResult& result) {
    scene.destroy();
    const auto start = Clock::now();
    OstrelSceneReader reader(device);
    if (!reader.open(path.c_str())) return -1;
    std::vector<OstrelSceneObject> objects;
    loadAllObjects(reader, objects);
    reader.close();
    result = {objects.size(), 0, 0, 0};
    std::vector<std::unique_ptr<OstrelMesh>> meshes = allParts(objects);
    for (const auto& mesh : meshes) {
        result.vertices += mesh->vertexCount;
        result.faces += mesh->faceCount;
    }
    scene.assemble(std::move(meshes));
    if (IDirect3DDevice8* d3d = direct3dOf(device)) scene.createBuffers(d3d);
    const double ms = millisecondsSince(start);
    result.meshes = scene.meshes.size();
    return objects.empty() ? -1 : ms;
}

// The objects as the one-object command loads them: a reader each, whose search starts
// at the beginning of the file, and each object's own buffers.
double loadOneByOne(OstrelDevice* device, const std::string& path) {
    forgetTextures(device);
    std::vector<std::unique_ptr<OstrelMesh>> meshes(ObjectCount);
    const auto start = Clock::now();
    for (int k = 0; k < ObjectCount; ++k) {
        OstrelSceneReader reader(device);
        if (!reader.open(path.c_str()) || !reader.loadObject(numbered("Tube", k).c_str(), meshes[k])) return -1;
        reader.close();
    }
    const double ms = millisecondsSince(start);
    for (auto& mesh : meshes) mesh->destroy();
    return ms;
}

#ifdef _WIN32
// The loaded objects unmerged, one mesh each, but every one kept relative to the
// scene's pivot as the merged meshes are, so that they spin together as one body.
std::vector<std::unique_ptr<OstrelMesh>> separateMeshes(OstrelDevice& device, const std::string& path,
                                                        const OstrelVector& pivot) {
    OstrelSceneReader reader(&device);
    std::vector<OstrelSceneObject> objects;
    if (reader.open(path.c_str())) loadAllObjects(reader, objects);
    reader.close();
    std::vector<std::unique_ptr<OstrelMesh>> meshes = allParts(objects);
    for (auto& part : meshes) {
        OstrelMesh& mesh = *part;
        const OstrelVector own{mesh.positionMatrix.m[3][0], mesh.positionMatrix.m[3][1], mesh.positionMatrix.m[3][2]};
        for (OstrelVertex& vertex : mesh.vertices) {
            vertex.position.x += own.x - pivot.x;
            vertex.position.y += own.y - pivot.y;
            vertex.position.z += own.z - pivot.z;
        }
        mesh.positionMatrix.m[3][0] = pivot.x;
        mesh.positionMatrix.m[3][1] = pivot.y;
        mesh.positionMatrix.m[3][2] = pivot.z;
        mesh.createBuffers(device.device, true);
        mesh.fillBuffers();
    }
    return meshes;
}

// Frames per second over the given time, drawn as the viewer draws its frame: the
// camera fitted to the scene, one radian of spin a second, every mesh in draw order.
double framesPerSecond(OstrelDevice& device, const std::vector<OstrelMesh*>& meshes, const OstrelScene* scene,
                       const OstrelSphere& sphere, double seconds) {
    OstrelCamera camera;
    camera.setLookAt({0, 50, -100}, {0, 0, 0}, {0, 1, 0});
    fitCameraToSphere(camera, sphere);
    OstrelCamera::computeViewMatrix(camera.viewMatrix, camera.eye, camera.target, camera.up);
    OstrelMatrix projection;
    computeProjection(projection, sphere, camera.eye);
    IDirect3DDevice8* d3d = device.device;
    d3d->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&camera.viewMatrix));
    d3d->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&projection));
    OstrelDirectionalLight light;
    light.setDevice(d3d);
    light.setDirection({0, 0, 1});
    light.apply();

    std::vector<std::size_t> fileOrder(meshes.size());
    for (std::size_t i = 0; i < fileOrder.size(); ++i) fileOrder[i] = i;
    const auto drawOne = [&](float angle) {
        for (OstrelMesh* mesh : meshes) {
            mesh->orientationMatrix.setIdentity();
            mesh->orientationMatrix.rotate(angle, angle, 0.0f);
        }
        device.clearTarget(0);
        device.clearDepth(1.0f);
        d3d->BeginScene();
        const std::vector<std::size_t> order =
            scene ? scene->drawOrder(meshes.front()->orientationMatrix, camera.eye) : fileOrder;
        for (std::size_t i : order) device.drawSolid(*meshes[i]);
        d3d->EndScene();
        d3d->Present(nullptr, nullptr, nullptr, nullptr);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    };
    // A few frames first, so that the driver has seen every buffer and texture.
    for (int i = 0; i < 5; ++i) drawOne(0.0f);
    const auto start = Clock::now();
    int frames = 0;
    double elapsed = 0;
    while (elapsed < seconds * 1000.0) {
        drawOne(static_cast<float>(elapsed * 0.001));
        ++frames;
        elapsed = millisecondsSince(start);
    }
    return frames / (elapsed * 0.001);
}

std::vector<OstrelMesh*> pointers(const std::vector<std::unique_ptr<OstrelMesh>>& meshes) {
    std::vector<OstrelMesh*> result;
    for (const auto& mesh : meshes) result.push_back(mesh.get());
    return result;
}

void measureFrames(OstrelDevice& device, const std::string& thousand, const std::string& reference) {
    OstrelScene merged, referenceScene;
    LoadResult ignored;
    loadWhole(&device, thousand, merged, ignored);
    loadWhole(&device, reference, referenceScene, ignored);
    std::vector<std::unique_ptr<OstrelMesh>> separate = separateMeshes(device, thousand, merged.pivot);
    const OstrelSphere sphere = boundingSphere(merged);

    // Software rendering under Wine gives only a few frames a second, so the rounds are
    // long enough for dozens of frames and many enough for a steady median.
    constexpr int Rounds = 5;
    constexpr double Seconds = 3.0;
    Figures mergedRate, separateRate, referenceRate;
    // Round by round, so that whatever else the machine does falls on all three alike.
    for (int round = 0; round < Rounds; ++round) {
        mergedRate.values.push_back(framesPerSecond(device, pointers(merged.meshes), &merged, sphere, Seconds));
        separateRate.values.push_back(framesPerSecond(device, pointers(separate), nullptr, sphere, Seconds));
        referenceRate.values.push_back(framesPerSecond(device, pointers(referenceScene.meshes), &referenceScene,
                                                       boundingSphere(referenceScene), Seconds));
    }
    std::printf("frames per second, the scene spinning and fitted to a 640 x 480 view, %d rounds of %.0f s:\n", Rounds,
                Seconds);
    std::printf("  %-44s best %7.1f, median %7.1f\n",
                (std::string(ThousandName) + " merged (" + std::to_string(merged.meshes.size()) + " meshes)").c_str(),
                mergedRate.best(true), mergedRate.median());
    std::printf("  %-44s best %7.1f, median %7.1f\n",
                (std::string(ThousandName) + " unmerged (" + std::to_string(separate.size()) + " meshes)").c_str(),
                separateRate.best(true), separateRate.median());
    std::printf("  %-44s best %7.1f, median %7.1f\n",
                (std::string(ReferenceName) + " (" + std::to_string(referenceScene.meshes.size()) + " meshes)").c_str(),
                referenceRate.best(true), referenceRate.median());
    const double ratio = mergedRate.median() / referenceRate.median();
    std::printf("  merged thousand / reference: %.3f of the reference's rate, %+.1f %% (target: within 10 %%)\n", ratio,
                (ratio - 1.0) * 100.0);
    std::printf("  merged / unmerged: %.2fx the frame rate merging gains\n",
                mergedRate.median() / separateRate.median());

    for (auto& mesh : separate) mesh->destroy();
    merged.destroy();
    referenceScene.destroy();
}
#endif

void printLoad(const char* label, const Figures& figures, const LoadResult& result) {
    std::printf("  %-22s best %8.2f ms, median %8.2f ms  (%zu objects, %u vertices, %u faces -> %zu meshes)\n", label,
                figures.best(), figures.median(), result.objects, result.vertices, result.faces, result.meshes);
}

}  // namespace

int main(int argc, char** argv) {
    bool wantDevice = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--write" && i + 1 < argc) {
            if (!writeScenes(argv[i + 1])) {
                std::printf("could not write the scenes into %s\n", argv[i + 1]);
                return 1;
            }
            std::printf("wrote %s, %s and %d textures into %s\n", ThousandName, ReferenceName, TextureCount,
                        argv[i + 1]);
            return 0;
        }
        if (argument == "--no-device") {
            wantDevice = false;
        } else {
            std::fprintf(stderr, "usage: scene_bench [--no-device] | scene_bench --write DIR\n");
            return 2;
        }
    }

    std::error_code error;
    const TemporaryFolder temporary{fs::temp_directory_path(error) /
                                    ("ostrel_scene_bench_" + std::to_string(Clock::now().time_since_epoch().count()))};
    const fs::path& folder = temporary.path;
    if (!writeScenes(folder)) {
        std::printf("could not write the scenes into %s\n", folder.string().c_str());
        return 1;
    }
    const std::string thousand = (folder / ThousandName).string();
    const std::string reference = (folder / ReferenceName).string();

    OstrelDevice* device = nullptr;
#ifdef _WIN32
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "OstrelSceneBench";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "OstrelSceneBench", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
    std::unique_ptr<OstrelDevice> owned;
    try {
        if (wantDevice) owned = std::make_unique<OstrelDevice>(window, 640, 480, 32, 5, 2);
        device = owned.get();
    } catch (const OstrelInitException&) {
        std::printf("no Direct3D 8 device: timing without one\n");
    }
#else
    (void)wantDevice;
#endif
    std::printf(
        "%s: %d objects of %d vertices and %d faces, each with a material of its own naming one of %d "
        "textures (%ju bytes)\n",
        ThousandName, ObjectCount, TubeVertices, TubeFaces, TextureCount,
        static_cast<std::uintmax_t>(fs::file_size(thousand, error)));
    std::printf(
        "%s: the same vertices and faces in objects of at most %d tubes, one material, one texture (%ju bytes)\n",
        ReferenceName, TubesPerReferenceObject, static_cast<std::uintmax_t>(fs::file_size(reference, error)));

    // Taking turns, so that the two files meet the same conditions.
    constexpr int Runs = 9;
    Figures thousandTimes, referenceTimes;
    LoadResult thousandResult, referenceResult;
    OstrelScene scene;
    for (int run = 0; run < Runs; ++run) {
        forgetTextures(device);
        const double a = loadWhole(device, thousand, scene, thousandResult);
        scene.destroy();
        forgetTextures(device);
        const double b = loadWhole(device, reference, scene, referenceResult);
        scene.destroy();
        if (a < 0 || b < 0) {
            std::printf("could not load %s\n", a < 0 ? thousand.c_str() : reference.c_str());
            return 1;
        }
        thousandTimes.values.push_back(a);
        referenceTimes.values.push_back(b);
    }
    std::printf("every object at once (loadAllObjects, assemble%s), %d runs each:\n",
                device ? ", buffers and textures on the device" : "; no device", Runs);
    printLoad(ThousandName, thousandTimes, thousandResult);
    printLoad(ReferenceName, referenceTimes, referenceResult);
    std::printf("  thousand / reference: %.2fx of the best, %.2fx of the median (target: <= 2x)\n",
                thousandTimes.best() / referenceTimes.best(), thousandTimes.median() / referenceTimes.median());

    constexpr int OneByOneRuns = 3;
    Figures oneByOne;
    for (int run = 0; run < OneByOneRuns; ++run) {
        const double ms = loadOneByOne(device, thousand);
        if (ms < 0) {
            std::printf("could not load the objects of %s one at a time\n", thousand.c_str());
            return 1;
        }
        oneByOne.values.push_back(ms);
    }
    std::printf("one object at a time (a reader and a search from the start each, loadObject%s), %d runs:\n",
                device ? " with its own buffers" : "", OneByOneRuns);
    std::printf("  %-22s best %8.2f ms, median %8.2f ms  (%.1fx the whole load's median)\n", ThousandName,
                oneByOne.best(), oneByOne.median(), oneByOne.median() / thousandTimes.median());

#ifdef _WIN32
    if (device) measureFrames(*device, thousand, reference);
    if (owned) owned->release();
#endif
    return 0;
}
