// The Direct3D 8 object and device that draw into the render window, with the fixed
// default state, the texture cache, and the operations that draw a mesh.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "geometry/material.h"
#include "geometry/matrix.h"
#include "render/texture_cache.h"

class OstrelMesh;

// Thrown by the device's constructor. Start-up catches the first only: the windowed
// device it asks for never throws the second.
class OstrelInitException {};
class OstrelUnsupportedBpp {};

class OstrelDevice {
public:
    // Bit 0 of the constructor's flags asks for a windowed device.
    static constexpr std::uint32_t WindowedFlag = 1;

    // Of width and height only the low 16 bits count; bitsPerPixel and bufferCount
    // matter only for a full-screen device, by their low 8 bits. Throws
    // OstrelInitException or OstrelUnsupportedBpp, having given back what it took.
    OstrelDevice(HWND window, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
                 std::uint32_t flags, std::uint32_t bufferCount);
    ~OstrelDevice() { release(); }
    OstrelDevice(const OstrelDevice&) = delete;
    OstrelDevice& operator=(const OstrelDevice&) = delete;

    // Gives up the texture cache, the device and the Direct3D object. Safe to repeat.
    void release();

    // Releases everything, tells the user in a box, asks the window to close and, if
    // asked, appends the message to "Ostrelerr.log" in the current directory.
    void fatalError(const char* message, bool writeLog);

    void setTextureFilterMode(DWORD mode);
    void setVertexShader(DWORD handle);
    void setTexture(DWORD stage, IDirect3DBaseTexture8* texture);
    void setMaterial(const OstrelMaterial& material);
    void setAmbientLight(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    void setAlphaBlending(bool on);
    void setBlendFactors(DWORD source, DWORD destination);
    void setColorVertex(bool on);
    void setSpecularEnable(bool on);
    void setBumpLightIndex(DWORD index) { bumpLightIndex = index; }
    void clearTarget(D3DCOLOR color);
    void clearDepth(float z);

    // Whether a frame can be drawn. A lost device cannot draw until it can be reset;
    // then it is reset with the same presentation parameters, its default state is put
    // back, and the mesh's buffers, which a reset destroys, are made again.
    bool restoreIfLost(OstrelMesh* mesh) { return restoreIfLost(std::vector<OstrelMesh*>{mesh}); }
    // The same for every mesh of a scene.
    bool restoreIfLost(const std::vector<OstrelMesh*>& meshes);
    // How the device is asked whether it is lost: TestCooperativeLevel, unless a test
    // plays a lost device.
    std::function<HRESULT()> cooperativeLevel;
    // How the device is reset: Reset, unless a test plays one that fails. Empty: Reset.
    std::function<HRESULT(D3DPRESENT_PARAMETERS*)> resetDevice;

    // Draws the mesh with its material and texture layers; the caller is between
    // BeginScene and EndScene.
    void drawSolid(OstrelMesh& mesh);
    void drawWireframe(OstrelMesh& mesh);

    IDirect3D8* direct3d = nullptr;
    D3DDISPLAYMODE displayMode{};
    D3DPRESENT_PARAMETERS presentParameters{};
    DWORD textureStageCount = 0;
    bool mipMapSupported = false;
    // How many vertices one mesh may take: 65,535, which every device indexes, or more
    // where the device says it indexes more.
    std::uint32_t maxVerticesPerMesh = 65535;
    // Whether a stage can show a border colour outside 0 to 1 (else the map's edge
    // stretches there), and mirror the map every other repetition.
    bool borderAddressing = false;
    bool mirrorAddressing = false;
    DWORD bumpLightIndex = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    HWND window = nullptr;
    bool fullScreen = false;
    bool multiTexture = false;
    IDirect3DDevice8* device = nullptr;
    OstrelMaterial defaultMaterial;
    std::unique_ptr<OstrelTextureCache> textureCache;
    OstrelMatrix worldMatrix;
    OstrelMatrix projectionMatrix;

private:
    void create(std::uint32_t bitsPerPixel, std::uint32_t bufferCount);
    D3DFORMAT chooseDepthFormat(UINT adapter, D3DFORMAT backBufferFormat) const;
    void setDefaultState();
    void putBackDefaultState();
    void drawMultiStage(OstrelMesh& mesh);
    void drawSingleStage(OstrelMesh& mesh);
    void drawBuffers(OstrelMesh& mesh);

    // Set from the first attempt to reset a lost device until one succeeds: until then
    // the device counts as lost whatever it answers.
    bool resetPending_ = false;
};
