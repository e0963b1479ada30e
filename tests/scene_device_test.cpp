// Scenes loaded onto the real device: buffers, and textures found beside the scene
// whatever the letter case of their names.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "scene/scene_reader.h"
#include "tests/render_support.h"
#include "tests/test_files.h"

using SceneOnDevice = DeviceTest;

TEST_F(SceneOnDevice, RealObjectsLoadWithTheirTextures) {
    const std::string folder = realSceneFolder();
    if (folder.empty()) GTEST_SKIP() << "the real 3DS files are not beside the project (../shared/real-3ds)";
    struct Case {
        const char* file;
        const char* object;
        int layers;  // 0 where the material's texture file is not there
    };
    const Case cases[] = {
        {"test1.3ds", "Box01", 1},
        {"test1.3ds", "Box10", 1},
        {"cube_with_diffuse_texture.3DS", "Quader01", 1},
        {"RotatingCube.3DS", "Box01", 0},
    };
    std::unique_ptr<OstrelMesh> mesh;
    for (const Case& c : cases) {
        OstrelSceneReader reader(device_.get());
        ASSERT_TRUE(reader.open((folder + "/" + c.file).c_str())) << c.file;
        ASSERT_TRUE(reader.loadObject(c.object, mesh)) << c.file << ": " << c.object;
        EXPECT_TRUE(mesh->drawable()) << c.object;
        EXPECT_EQ(mesh->material.layerCount, c.layers) << c.file << ": " << c.object;
        if (c.layers > 0) {
            EXPECT_EQ(mesh->material.layerKinds[0], TextureLayerKind::Base);
        }
    }
    // One of these boxes names "BERETTA_.JPG", which is not there: every box still loads.
    OstrelSceneReader reader(device_.get());
    ASSERT_TRUE(reader.open((folder + "/cubes_with_alpha.3DS").c_str()));
    std::vector<std::string> names;
    reader.listObjects(names);
    for (const std::string& name : names) EXPECT_TRUE(reader.loadObject(name.c_str(), mesh)) << name;

    // The loaded object draws.
    d3d()->BeginScene();
    device_->drawSolid(*mesh);
    d3d()->EndScene();
    mesh->destroy();
}
