// The lights' calls on the Direct3D device.
#include <windows.h>
#include <d3d8.h>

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
