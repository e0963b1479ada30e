#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "geometry/default_cube.h"
#include "geometry/mesh.h"
#include "tests/render_support.h"

namespace {

constexpr float Pi = 3.14159265358979f;

IDirect3DBaseTexture8* boundTexture(IDirect3DDevice8* d, DWORD stage) {
    IDirect3DBaseTexture8* texture = nullptr;
    d->GetTexture(stage, &texture);
    if (texture != nullptr) texture->Release();  // GetTexture adds a reference
    return texture;
}

struct StageExpectation {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE state;
    DWORD value;
};

class MeshDrawing : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (HasFatalFailure()) return;
        for (auto& texture : textures_) {
            ASSERT_EQ(d3d()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        }
        // The bump stage reads light 0's direction back from the device.
        enableViewerLight(d3d());
    }
    void TearDown() override {
        if (device_ && device_->device) {
            for (DWORD stage = 0; stage < 8; ++stage) d3d()->SetTexture(stage, nullptr);
        }
        for (auto* texture : textures_)
            if (texture != nullptr) texture->Release();
        DeviceTest::TearDown();
    }

    void draw(OstrelMesh& mesh, bool wireframe = false) {
        device_->clearTarget(0);
        device_->clearDepth(1.0f);
        d3d()->BeginScene();
        if (wireframe) device_->drawWireframe(mesh);
        else device_->drawSolid(mesh);
        d3d()->EndScene();
    }

    std::unique_ptr<OstrelMesh> cube() {
        std::unique_ptr<OstrelMesh> mesh;
        buildDefaultCube(d3d(), 30.0f, mesh);
        return mesh;
    }

    IDirect3DTexture8* textures_[3] = {};
};

}  // namespace

TEST_F(MeshDrawing, StatesForEachKindOfMaterial) {
    IDirect3DTexture8* const base = textures_[0];
    IDirect3DTexture8* const bump = textures_[1];
    IDirect3DTexture8* const reflection = textures_[2];
    using Kind = TextureLayerKind;
    struct Case {
        std::string name;
        std::vector<std::pair<IDirect3DTexture8*, Kind>> layers;
        float opacity;
        DWORD textureFactor;  // the last value written to D3DRS_TEXTUREFACTOR
        std::vector<StageExpectation> stages;
    };
    const std::vector<Case> cases = {
        {"no layers", {}, 1.0f, 0xFF000000,
         {{0, D3DTSS_COLOROP, D3DTOP_SELECTARG1}, {0, D3DTSS_COLORARG1, D3DTA_DIFFUSE},
          {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR},
          {1, D3DTSS_COLOROP, D3DTOP_DISABLE}}},
        {"base", {{base, Kind::Base}}, 1.0f, 0xDEADBEEF,
         {{0, D3DTSS_TEXCOORDINDEX, 0}, {0, D3DTSS_COLOROP, D3DTOP_MODULATE}, {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
          {0, D3DTSS_COLORARG2, D3DTA_CURRENT}, {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
          {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {0, D3DTSS_ALPHAARG2, D3DTA_CURRENT},
          {1, D3DTSS_COLOROP, D3DTOP_DISABLE}}},
        {"bump then base", {{base, Kind::Base}, {bump, Kind::Bump}}, 1.0f, 0x008080FF,
         {{0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3}, {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
          {0, D3DTSS_COLORARG2, D3DTA_TFACTOR}, {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
          {1, D3DTSS_COLOROP, D3DTOP_MODULATE2X}, {1, D3DTSS_COLORARG1, D3DTA_TEXTURE},
          {2, D3DTSS_COLOROP, D3DTOP_DISABLE}}},
        {"base and reflection", {{base, Kind::Base}, {reflection, Kind::Reflection}}, 1.0f, 0x7F000000,
         {{0, D3DTSS_COLOROP, D3DTOP_MODULATE}, {1, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA},
          {1, D3DTSS_COLORARG1, D3DTA_TEXTURE}, {1, D3DTSS_COLORARG2, D3DTA_CURRENT},
          {1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2},
          {1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL}, {2, D3DTSS_COLOROP, D3DTOP_DISABLE}}},
        {"all three", {{base, Kind::Base}, {bump, Kind::Bump}, {reflection, Kind::Reflection}}, 1.0f, 0x7F000000,
         {{0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3}, {1, D3DTSS_COLOROP, D3DTOP_MODULATE2X},
          {2, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA}, {3, D3DTSS_COLOROP, D3DTOP_DISABLE}}},
        {"half opaque, untextured", {}, 0.5f, 0x7F000000,
         {{0, D3DTSS_ALPHAOP, D3DTOP_MODULATE}, {0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR},
          {0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR}}},
        {"half opaque, textured", {{base, Kind::Base}}, 0.5f, 0x7F000000,
         {{0, D3DTSS_ALPHAOP, D3DTOP_MODULATE}, {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
          {0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR}}},
        // Opacities outside 0 to 1 saturate rather than wrap around.
        {"opacity above one", {}, 1.5f, 0xFF000000, {{0, D3DTSS_ALPHAOP, D3DTOP_MODULATE}}},
        {"negative opacity", {}, -0.25f, 0x00000000, {{0, D3DTSS_ALPHAOP, D3DTOP_MODULATE}}},
    };

    IDirect3DDevice8* d = d3d();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = cube();
        for (const auto& [texture, kind] : c.layers) mesh->material.addLayer(texture, kind);
        mesh->material.setOpacity(c.opacity);
        d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xDEADBEEF);
        for (DWORD stage = 0; stage < 8; ++stage) {
            d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_SUBTRACT);  // anything the draw must replace
            d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        }
        draw(*mesh);
        EXPECT_EQ(renderState(d, D3DRS_TEXTUREFACTOR), c.textureFactor);
        for (const StageExpectation& e : c.stages)
            EXPECT_EQ(stageState(d, e.stage, e.state), e.value) << "stage " << e.stage << ", state " << e.state;
        // After the draw: blending off again, stages 0 and 1 unbound, blend factors kept.
        EXPECT_EQ(renderState(d, D3DRS_ALPHABLENDENABLE), 0u);
        EXPECT_EQ(renderState(d, D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
        EXPECT_EQ(renderState(d, D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
        EXPECT_EQ(boundTexture(d, 0), nullptr);
        EXPECT_EQ(boundTexture(d, 1), nullptr);
        mesh->destroy();
    }
}

TEST_F(MeshDrawing, ReflectionStageGetsTheSphereMapTransform) {
    auto mesh = cube();
    mesh->material.addLayer(textures_[0], TextureLayerKind::Base);
    mesh->material.addLayer(textures_[2], TextureLayerKind::Reflection);
    mesh->material.specularEnabled = true;
    mesh->orientationMatrix.rotate(0.5f, 0.25f, 0.0f);
    draw(*mesh);
    D3DMATRIX transform;
    d3d()->GetTransform(D3DTS_TEXTURE1, &transform);
    EXPECT_EQ(transform._11, 0.5f);
    EXPECT_EQ(transform._22, -0.5f);
    EXPECT_EQ(transform._41, 0.5f);
    EXPECT_EQ(transform._42, 0.5f);
    EXPECT_EQ(transform._44, 1.0f);
    // The world matrix is the mesh's composed matrix; specular follows the material.
    D3DMATRIX world;
    d3d()->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(std::memcmp(&world, &mesh->worldMatrix, sizeof world), 0);
    EXPECT_NEAR(world._12, mesh->orientationMatrix.m[0][1], 0);
    EXPECT_EQ(renderState(d3d(), D3DRS_SPECULARENABLE), 1u);
    mesh->destroy();
}

TEST_F(MeshDrawing, SingleStagePath) {
    device_->multiTexture = false;
    IDirect3DDevice8* d = d3d();
    auto mesh = cube();
    mesh->material.addLayer(textures_[0], TextureLayerKind::Base);
    mesh->material.addLayer(textures_[2], TextureLayerKind::Reflection);
    draw(*mesh);
    // The last pass laid the reflection over at a fixed half weight, with set 1.
    EXPECT_EQ(stageState(d, 0, D3DTSS_TEXCOORDINDEX), 1u);
    EXPECT_EQ(stageState(d, 0, D3DTSS_COLOROP), DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(stageState(d, 0, D3DTSS_ALPHAARG1), DWORD(D3DTA_TFACTOR));
    EXPECT_EQ(renderState(d, D3DRS_TEXTUREFACTOR), 0x80000000u);
    EXPECT_EQ(renderState(d, D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(renderState(d, D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(boundTexture(d, 0), nullptr);
    mesh->destroy();

    auto modulated = cube();
    modulated->material.addLayer(textures_[1], TextureLayerKind::Modulate);
    draw(*modulated);
    EXPECT_EQ(renderState(d, D3DRS_SRCBLEND), DWORD(D3DBLEND_ZERO));
    EXPECT_EQ(renderState(d, D3DRS_DESTBLEND), DWORD(D3DBLEND_SRCCOLOR));
    EXPECT_EQ(stageState(d, 0, D3DTSS_TEXCOORDINDEX), 0u);
    modulated->destroy();
}

class RedCubePicture : public MeshDrawing {
protected:
    void SetUp() override {
        MeshDrawing::SetUp();
        if (HasFatalFailure()) return;
        view_ = lookAt({0, 50, -100}, {0, 0, 0}, {0, 1, 0});
        d3d()->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&view_));
        cube_ = cube();
        cube_->material.setDiffuseAndAmbient(1, 0, 0, 1);
    }
    void TearDown() override {
        if (cube_) cube_->destroy();
        MeshDrawing::TearDown();
    }
    POINT onScreen(const OstrelVector& p) const {
        return projectToScreen(p, view_, device_->projectionMatrix, 640, 480);
    }

    OstrelMatrix view_;
    std::unique_ptr<OstrelMesh> cube_;
};

TEST_F(RedCubePicture, SolidCubeIsLitRedOnBlack) {
    draw(*cube_);
    const BackBufferImage image(d3d());
    ASSERT_EQ(image.width(), 640);
    // The camera looks at the front face, which faces the light: full red.
    EXPECT_TRUE(colorNear(image.at(320, 240), {255, 0, 0}, 8));
    const POINT inFront = onScreen({5, 5, -15});
    EXPECT_TRUE(colorNear(image.at(inFront.x, inFront.y), {255, 0, 0}, 8));
    // The top face is edge-on to the light: only the dim ambient red.
    const POINT onTop = onScreen({0, 15, 0});
    const Rgb top = image.at(onTop.x, onTop.y);
    EXPECT_GT(top.r, 16);
    EXPECT_LT(top.r, 60);
    EXPECT_LE(top.g + top.b, 4);
    for (const POINT corner : {POINT{5, 5}, POINT{634, 5}, POINT{5, 474}, POINT{634, 474}})
        EXPECT_TRUE(colorNear(image.at(corner.x, corner.y), {0, 0, 0}, 2)) << corner.x << "," << corner.y;
}

TEST_F(RedCubePicture, WireframeLeavesTheFacesOpen) {
    draw(*cube_, true);
    EXPECT_EQ(renderState(d3d(), D3DRS_FILLMODE), DWORD(D3DFILL_SOLID));
    const BackBufferImage image(d3d());
    // Inside each front triangle, away from its edges and from the diagonal.
    for (const OstrelVector& p : {OstrelVector(6, 6, -15), OstrelVector(-6, -6, -15)}) {
        const POINT s = onScreen(p);
        EXPECT_TRUE(colorNear(image.at(s.x, s.y), {0, 0, 0}, 2)) << p.x << "," << p.y;
    }
    // Some edge pixels are red: the cube is drawn, as lines.
    int redPixels = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) redPixels += image.at(x, y).r > 100;
    EXPECT_GT(redPixels, 200);
    EXPECT_LT(redPixels, 20000);
}

TEST_F(RedCubePicture, SingleStageDeviceDrawsAnUntexturedMesh) {
    device_->multiTexture = false;
    draw(*cube_);
    const BackBufferImage image(d3d());
    EXPECT_TRUE(colorNear(image.at(320, 240), {255, 0, 0}, 8));
}

TEST_F(RedCubePicture, OpacityBlendsWithTheBackground) {
    cube_->material.setOpacity(0.5f);
    d3d()->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d3d()->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    draw(*cube_);
    d3d()->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    const BackBufferImage image(d3d());
    // Half of the front face's red over black, possibly with a back face behind it
    // blended first; never full red.
    const Rgb centre = image.at(320, 240);
    EXPECT_GT(centre.r, 60);
    EXPECT_LT(centre.r, 200);
}
