// Scenes loaded onto the real device: buffers, and textures found beside the scene
// whatever the letter case of their names.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "scene/scene_reader.h"
#include "tests/image_encoders.h"
#include "tests/render_support.h"
#include "tests/scene_builder.h"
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

TEST_F(SceneOnDevice, TexturesShowUpright) {
    // A 16 x 8 picture in quadrants: red top left, green top right, blue bottom left,
    // yellow bottom right.
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool top = y < 4, left = x < 8;
            const Rgb c = top ? (left ? Rgb{240, 0, 0} : Rgb{0, 240, 0}) : (left ? Rgb{0, 0, 240} : Rgb{240, 240, 0});
            rgb.insert(rgb.end(), {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)});
        }
    const TemporaryFile picture("quadrants.png", encodePng(rgb.data(), 16, 8, PNG_FORMAT_RGB));

    // A square standing upright in the file (Z up), mapped as 3DS files map: v = 0 at
    // the bottom of the image. In the viewer's axes it lies at z = 10, facing the
    // camera at the origin, and covers the whole view.
    ObjectSpec square;
    square.positions = {-10, 10, 10, 10, 10, 10, 10, 10, -10, -10, 10, -10};
    square.mapping = {0, 1, 1, 1, 1, 0, 0, 0};
    square.faces = {0, 2, 1, 0, 3, 2};  // counter-clockwise seen from the camera, as files wind
    MaterialSpec material;
    material.ambient[0] = material.ambient[1] = material.ambient[2] = 255;
    material.strength = 0;
    material.maps = {{chunk::TextureMap, "quadrants.png"}};
    OstrelSceneReader reader(device_.get());
    reader.setTextureLoader([&](const char*) { return device_->textureCache->load(picture.path().c_str()); });
    ASSERT_TRUE(reader.openBytes(buildScene({material}, {square})));
    std::unique_ptr<OstrelMesh> mesh;
    ASSERT_TRUE(reader.loadObject("Box", mesh));
    ASSERT_EQ(mesh->material.layerCount, 1);

    const OstrelMatrix identity;
    d3d()->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&identity));
    d3d()->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);  // the texture's own colours
    mesh->orientationMatrix.setIdentity();
    device_->clearTarget(0);
    device_->clearDepth(1.0f);
    d3d()->BeginScene();
    device_->drawSolid(*mesh);
    d3d()->EndScene();
    const BackBufferImage image(d3d());
    EXPECT_TRUE(colorNear(image.at(100, 100), {240, 0, 0}, 12)) << "top left";
    EXPECT_TRUE(colorNear(image.at(540, 100), {0, 240, 0}, 12)) << "top right";
    EXPECT_TRUE(colorNear(image.at(100, 380), {0, 0, 240}, 12)) << "bottom left";
    EXPECT_TRUE(colorNear(image.at(540, 380), {240, 240, 0}, 12)) << "bottom right";
    mesh->destroy();
}
