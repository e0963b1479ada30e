#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/scene_reader.h"
#include "tests/test_files.h"

namespace {

using Names = std::vector<std::string>;

Names listFile(const std::string& path) {
    OstrelSceneReader reader(nullptr);
    EXPECT_TRUE(reader.open(path.c_str())) << path;
    Names names;
    reader.listObjects(names);
    return names;
}

}  // namespace

TEST(RealSceneFiles, ListTheirNamedObjectsInFileOrder) {
    const std::string folder = realSceneFolder();
    if (folder.empty()) GTEST_SKIP() << "the real 3DS files are not beside the project (../shared/real-3ds)";
    struct Case {
        const char* file;
        Names names;
    };
    const Case cases[] = {
        {"test1.3ds", {"Box01", "Box02", "Box04", "Box05", "Box06", "Box07", "Box08", "Box09", "Box10"}},
        {"cube_with_diffuse_texture.3DS", {"Quader01"}},
        {"cubes_with_alpha.3DS", {"Quader01", "Quader02", "Quader03", "Quader04", "Quader05"}},
        {"RotatingCube.3DS", {"Box01"}},
        {"CameraRollAnim.3ds", {"Box01", "Camera01"}},
    };
    for (const Case& c : cases) EXPECT_EQ(listFile(folder + "/" + c.file), c.names) << c.file;
}

TEST(RealSceneFiles, FindTheirObjectsAndMaterials) {
    const std::string folder = realSceneFolder();
    if (folder.empty()) GTEST_SKIP() << "the real 3DS files are not beside the project (../shared/real-3ds)";
    OstrelSceneReader reader(nullptr);
    ASSERT_TRUE(reader.open((folder + "/cube_with_diffuse_texture.3DS").c_str()));
    EXPECT_TRUE(reader.findMaterial("01 - Default"));
    EXPECT_TRUE(reader.findObject("Quader01"));
    EXPECT_FALSE(reader.findObject("quader01"));

    ASSERT_TRUE(reader.open((folder + "/cubes_with_alpha.3DS").c_str()));
    EXPECT_TRUE(reader.findMaterial("Transparent"));
    EXPECT_TRUE(reader.findObject("Quader05"));

    // The keyframer chunk after the editor chunk does not disturb the search.
    ASSERT_TRUE(reader.open((folder + "/RotatingCube.3DS").c_str()));
    EXPECT_TRUE(reader.findObject("Box01"));
    EXPECT_FALSE(reader.findObject("Box02"));
}
