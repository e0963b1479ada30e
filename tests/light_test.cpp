/*
 * Checks a directional light first as plain arithmetic without a device, then by applying it and
 * reading the light back from a real Direct3D 8 device. Changes to colour, index or rotation are
 * made on the object and reach the device with the next apply, which returns the index used.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/render_support.h"
#include "view/light.h"

namespace {

constexpr float Pi = 3.14159265358979f;

// Zeroed first, so if GetLight fails the type stays 0 and the check for a directional light fails.
D3DLIGHT8 lightOnDevice(IDirect3DDevice8* device, DWORD index) {
    D3DLIGHT8 light{};
    device->GetLight(index, &light);
    return light;
}

}  // namespace

TEST(DirectionalLight, WithoutADeviceNothingHappens) {
    OstrelDirectionalLight light;
    EXPECT_EQ(light.direction.y, -1.0f);
    EXPECT_EQ(light.red, 1.0f);
    EXPECT_EQ(light.index, 0u);
    EXPECT_EQ(light.apply(), -1);
    light.enable(true);  // no device: nothing to do, nothing breaks
    // The stored direction is brought to unit length: 5 along z becomes 1.
    light.setDirection({0, 0, 5});
    EXPECT_EQ(light.direction.z, 1.0f);
    light.rotate(0, Pi / 4, 0);
    // Rotations add up: two eighth turns carry +z to +x, where one alone would give x = 0.707.
    light.rotate(0, Pi / 4, 0);
    const OstrelVector turned = light.rotatedDirection();
    EXPECT_NEAR(turned.x, 1.0f, 1e-6f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-6f);
    light.resetRotation();
    EXPECT_EQ(light.rotatedDirection().z, 1.0f);
    OstrelMatrix move;
    move.translate(0, 3, 0);
    // (0, 0, 1) moves to (0, 3, 1), of length sqrt(10), and is normalised again.
    light.transformDirection(move);  // a point: the translation moves it too
    EXPECT_NEAR(light.direction.y, 3.0f / std::sqrt(10.0f), 1e-6f);
}

using LightOnDevice = DeviceTest;

TEST_F(LightOnDevice, ApplySetsAWhiteDirectionalLight) {
    OstrelDirectionalLight light;
    light.setDevice(d3d());
    light.setDirection({0, 0, 1});
    EXPECT_EQ(light.apply(), 0);
    const D3DLIGHT8 set = lightOnDevice(d3d(), 0);
    EXPECT_EQ(set.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(set.Diffuse.r, 1.0f);
    EXPECT_EQ(set.Diffuse.b, 1.0f);
    EXPECT_EQ(set.Diffuse.a, 0.0f);
    EXPECT_EQ(set.Specular.g, 1.0f);
    EXPECT_EQ(set.Specular.a, 0.0f);
    EXPECT_EQ(set.Ambient.r, 0.0f);
    EXPECT_EQ(set.Direction.z, 1.0f);
    EXPECT_EQ(set.Range, 0.0f);
    BOOL enabled = FALSE;
    d3d()->GetLightEnable(0, &enabled);
    EXPECT_TRUE(enabled);

    // The light's own rotation turns what the device gets, not the stored direction.
    light.rotate(0, Pi / 2, 0);
    light.setColor(0.5f, 0.25f, 1.0f);
    light.setIndex(2);
    EXPECT_EQ(light.apply(), 2);
    const D3DLIGHT8 turned = lightOnDevice(d3d(), 2);
    EXPECT_NEAR(turned.Direction.x, 1.0f, 1e-6f);
    EXPECT_NEAR(turned.Direction.z, 0.0f, 1e-6f);
    EXPECT_EQ(turned.Diffuse.g, 0.25f);
    EXPECT_EQ(light.direction.z, 1.0f);
    // Acts on the light's current index, 2.
    light.enable(false);
    d3d()->GetLightEnable(2, &enabled);
    EXPECT_FALSE(enabled);
}
