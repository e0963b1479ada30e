// The lights' calls on the Direct3D device.
#include <windows.h>
#include <d3d8.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "view/light.h"

void OstrelLight::enable(bool on) {
    if (device != nullptr) device->LightEnable(index, on ? TRUE : FALSE);
}

// Sends the light's current colour and rotated direction to the device and switches it on. Returns
// the light's index, or -1 without a device.
std::int32_t OstrelDirectionalLight::apply() {
    if (device == nullptr) return -1;
    const OstrelVector d = rotatedDirection();
    D3DLIGHT8 light;
    // The fields not set below stay zero, so the light adds no ambient part.
    ZeroMemory(&light, sizeof light);
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {red, green, blue, 0.0f};
    light.Specular = {red, green, blue, 0.0f};
    light.Direction = {d.x, d.y, d.z};
    device->SetLight(index, &light);
    enable(true);
    return static_cast<std::int32_t>(index);
}

std::uint32_t applySceneLights(IDirect3DDevice8* device, const std::vector<OstrelPlacedLight>& lights,
                               std::uint32_t mostLights, const float ambient[3], std::uint32_t enabledBefore) {
    if (device == nullptr) return 0;
    const auto on = static_cast<std::uint32_t>(std::min<std::size_t>(lights.size(), mostLights));
    for (std::uint32_t i = 0; i < on; ++i) {
        const OstrelPlacedLight& placed = lights[i];
        D3DLIGHT8 light;
        ZeroMemory(&light, sizeof light);
        light.Type = placed.spot ? D3DLIGHT_SPOT : D3DLIGHT_POINT;
        light.Diffuse = {placed.red, placed.green, placed.blue, 0.0f};
        light.Specular = {placed.red, placed.green, placed.blue, 0.0f};
        light.Position = {placed.position.x, placed.position.y, placed.position.z};
        light.Direction = {placed.direction.x, placed.direction.y, placed.direction.z};
        // As far as the device can reach, unless the light's attenuation ends it.
        light.Range = placed.attenuated && placed.outerRange > 0 ? placed.outerRange : std::sqrt(FLT_MAX);
        light.Attenuation0 = 1.0f;
        // Attenuated, a light keeps most of its strength to its inner range and is
        // half as strong there; Direct3D 8 has no range at which it starts to fall.
        if (placed.attenuated && placed.innerRange > 0) light.Attenuation2 = 1.0f / (placed.innerRange * placed.innerRange);
        light.Theta = placed.hotspot;
        light.Phi = placed.falloff;
        light.Falloff = 1.0f;
        device->SetLight(i, &light);
        device->LightEnable(i, TRUE);
    }
    for (std::uint32_t i = on; i < enabledBefore; ++i) device->LightEnable(i, FALSE);
    const auto byte = [](float v) { return static_cast<DWORD>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_ARGB(255, byte(ambient[0]), byte(ambient[1]), byte(ambient[2])));
    return on;
}
