// The scene reader end to end on any bytes: open, list the named objects, load each
// (with its material, into a mesh without a device), look for a material, then load
// the whole scene at once and merge it as the viewer does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "geometry/scene.h"
#include "scene/scene_loader.h"
#include "scene/scene_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OstrelSceneReader reader(nullptr);
    // Every map "loads", so that the layer code runs too.
    reader.setTextureLoader([](const char*) { return reinterpret_cast<IDirect3DTexture8*>(std::uintptr_t(64)); });
    if (!reader.openBytes(std::vector<std::uint8_t>(data, data + size))) return 0;
    std::vector<std::string> names;
    reader.listObjects(names);
    std::unique_ptr<OstrelMesh> mesh;
    std::size_t tried = 0;
    for (const std::string& name : names) {
        if (++tried > 8) break;
        reader.loadObject(name.c_str(), mesh);
    }
    OstrelMaterial material;
    reader.loadMaterial("Paint", material);
    if (mesh) mesh->destroy();

    std::vector<OstrelSceneObject> loaded;
    loadAllObjects(reader, loaded);
    std::vector<std::unique_ptr<OstrelMesh>> meshes;
    meshes = allParts(loaded);
    OstrelScene scene;
    scene.assemble(std::move(meshes));
    scene.drawOrder(OstrelMatrix(), OstrelVector(0, 0, -100));
    scene.destroy();
    return 0;
}
