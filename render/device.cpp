/*
 * Sets up Direct3D 8 for a window, holds the default drawing state and brings the device back
 * after it is lost. Construction picks an adapter, reads its caps into members, chooses
 * back-buffer and depth formats and creates the device; the stored present parameters then serve
 * later resets. The texture cache is made once the device exists, while render states and
 * transforms are also put back after a reset. The small setters pass straight to the device
 * without a null check, so they need a successful construction and must not follow release.
 */
#include "render/device.h"

#include <algorithm>
#include <cstring>

#include "geometry/mesh.h"
#include "render/d3d8_api.h"

namespace {

constexpr float Pi = 3.14159265358979323846f;
constexpr const char* LogFileName = "Ostrelerr.log";
constexpr const char* FatalErrorTitle = "Ostrel Fatal Error";
// Direct3D 8 has at most eight texture stages.
constexpr DWORD MaxTextureStages = 8;

void appendToLog(const char* message) {
    // OPEN_ALWAYS keeps an existing log and creates a missing one. If the file cannot be opened,
    // the message is dropped without a sign to the caller.
    HANDLE file = CreateFileA(LogFileName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    // An opened file starts at offset 0, so without this move the new entry would overwrite the
    // oldest one.
    SetFilePointer(file, 0, nullptr, FILE_END);
    const auto write = [file](const char* text) {
        DWORD written = 0;
        WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    };
    write(FatalErrorTitle);
    write("\r\n");
    write(message);
    write("\r\n");
    write("-------------------------------------------------\r\n");
    CloseHandle(file);
}

}  // namespace

OstrelDevice::OstrelDevice(HWND window_, std::uint32_t width_, std::uint32_t height_,
                           std::uint32_t bitsPerPixel, std::uint32_t flags, std::uint32_t bufferCount)
    : width(static_cast<std::uint16_t>(width_)),
      height(static_cast<std::uint16_t>(height_)),
      window(window_),
      fullScreen((flags & WindowedFlag) == 0) {
    try {
        // Just the low byte of both values is used: a bitsPerPixel of 0x120 counts as 32.
        create(bitsPerPixel & 0xFF, bufferCount & 0xFF);
    } catch (...) {
        // The destructor does not run for a constructor that throws.
        release();
        throw;
    }
}

D3DFORMAT OstrelDevice::chooseDepthFormat(UINT adapter, D3DFORMAT backBufferFormat) const {
    // Tried from the deepest format down; the first one the adapter offers with this back-buffer
    // format wins.
    for (D3DFORMAT depth : {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16}) {
        if (direct3d->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, backBufferFormat, D3DUSAGE_DEPTHSTENCIL,
                                        D3DRTYPE_SURFACE, depth) == D3D_OK)
            return depth;
    }
    throw OstrelInitException();
}

void OstrelDevice::create(std::uint32_t bitsPerPixel, std::uint32_t bufferCount) {
    direct3d = createDirect3D8();
    if (direct3d == nullptr) {
        // fatalError has already released everything when the throw reaches the constructor's
        // catch; the second release finds null pointers and does nothing.
        fatalError("Fatal Error, could not create main Direct3D 8 object", true);
        throw OstrelInitException();
    }

    // The first adapter that gives HAL caps is used, even if a later one is better.
    D3DCAPS8 caps;
    UINT adapter = 0;
    const UINT adapterCount = direct3d->GetAdapterCount();
    // On leaving the loop, adapter is the index that the format checks and CreateDevice below must
    // share, since caps describes that adapter alone.
    for (;; ++adapter) {
        if (adapter >= adapterCount) throw OstrelInitException();
        std::memset(&caps, 0, sizeof caps);
        if (direct3d->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps) == D3D_OK) break;
    }
    textureStageCount = caps.MaxTextureBlendStages;
    multiTexture = textureStageCount >= 2;
    mipMapSupported = (caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) != 0;
    // Index buffers are 32-bit; a mesh past 65,535 vertices is drawn whole only where
    // the device indexes that far (capped, to keep one buffer a sane size).
    if (caps.MaxVertexIndex > 0xFFFF) maxVerticesPerMesh = std::min<DWORD>(caps.MaxVertexIndex, 0xFFFFFF) + 1;
    borderAddressing = (caps.TextureAddressCaps & D3DPTADDRESSCAPS_BORDER) != 0;
    mirrorAddressing = (caps.TextureAddressCaps & D3DPTADDRESSCAPS_MIRROR) != 0;

    D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
    // bitsPerPixel matters only in full screen; a window takes the format of the desktop it
    // shares.
    if (fullScreen) {
        D3DFORMAT candidates[2];
        if (bitsPerPixel == 16) {
            candidates[0] = D3DFMT_R5G6B5;
            candidates[1] = D3DFMT_X1R5G5B5;
        } else if (bitsPerPixel == 32) {
            candidates[0] = D3DFMT_A8R8G8B8;
            candidates[1] = D3DFMT_X8R8G8B8;
        } else {
            throw OstrelUnsupportedBpp();
        }
        const UINT modeCount = direct3d->GetAdapterModeCount(adapter);
        for (UINT index = 0; index < modeCount; ++index) {
            D3DDISPLAYMODE mode{};
            direct3d->EnumAdapterModes(adapter, index, &mode);
            // The adapter's own mode order decides, not the order of the candidates: an X8R8G8B8
            // mode listed first is taken before an A8R8G8B8 one.
            if (mode.Width == width && mode.Height == height &&
                (mode.Format == candidates[0] || mode.Format == candidates[1])) {
                backBufferFormat = mode.Format;
                break;
            }
        }
        // Without a matching mode there is no back-buffer format to ask for.
        if (backBufferFormat == D3DFMT_UNKNOWN) throw OstrelInitException();
    } else {
        direct3d->GetAdapterDisplayMode(adapter, &displayMode);
        backBufferFormat = displayMode.Format;
    }
    const D3DFORMAT depthFormat = chooseDepthFormat(adapter, backBufferFormat);

    std::memset(&presentParameters, 0, sizeof presentParameters);
    presentParameters.BackBufferFormat = backBufferFormat;
    presentParameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    presentParameters.EnableAutoDepthStencil = TRUE;
    presentParameters.AutoDepthStencilFormat = depthFormat;
    if (fullScreen) {
        presentParameters.BackBufferWidth = width;
        presentParameters.BackBufferHeight = height;
        // bufferCount includes the front buffer, so 2 asks for one back buffer.
        presentParameters.BackBufferCount = bufferCount - 1;
        presentParameters.SwapEffect = D3DSWAPEFFECT_FLIP;
        presentParameters.hDeviceWindow = window;
        presentParameters.Windowed = FALSE;
        presentParameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    } else {
        // Zero width and height: the back buffer takes the window's client size.
        presentParameters.SwapEffect = D3DSWAPEFFECT_COPY_VSYNC;
        presentParameters.Windowed = TRUE;
    }

    // Without hardware transform and lighting the vertices are processed on the CPU, so such an
    // adapter is still usable.
    const DWORD behaviour = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0
                                ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    // CreateDevice writes the sizes it settled on back into the record it is given; a
    // copy keeps presentParameters as asked for, ready for a later Reset.
    D3DPRESENT_PARAMETERS parameters = presentParameters;
    if (direct3d->CreateDevice(adapter, D3DDEVTYPE_HAL, window, behaviour, &parameters, &device) != D3D_OK) {
        device = nullptr;
        throw OstrelInitException();
    }
    setDefaultState();
}

void OstrelDevice::setDefaultState() {
    // Runs once per created device, unlike putBackDefaultState, which restoreIfLost calls again.
    // The default material must be filled before that call, which hands it to the device.
    textureCache = std::make_unique<OstrelTextureCache>(device);
    cooperativeLevel = [this] { return device != nullptr ? device->TestCooperativeLevel() : D3DERR_INVALIDCALL; };
    defaultMaterial.setDiffuseAndAmbient(1, 1, 1, 1);
    putBackDefaultState();
}

// Reset throws away render states, transforms and the material, so whatever drawing relies on by
// default has to be set here rather than in setDefaultState. It needs the caps members that create
// has filled, as the filter mode depends on them.
void OstrelDevice::putBackDefaultState() {
    setMaterial(defaultMaterial);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    setAmbientLight(0x20, 0x20, 0x20);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    worldMatrix.setIdentity();
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&worldMatrix));
    // The sizes are cast before dividing, as integer division would turn 640 / 480 into 1 instead
    // of 1.333.
    projectionMatrix.setPerspective(Pi / 4, static_cast<float>(width) / static_cast<float>(height), 1.0f, 1000.0f);
    device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&projectionMatrix));
    setTextureFilterMode(2);
    setVertexShader(MeshVertexFormat);
    setColorVertex(false);
    setBumpLightIndex(0);
}

// True means the device can be drawn with now; false means this frame has to be skipped and the
// call repeated later. The list must name the meshes that own device buffers, because one left out
// could keep Reset from succeeding. Null entries are allowed.
bool OstrelDevice::restoreIfLost(const std::vector<OstrelMesh*>& meshes) {
    if (device == nullptr) return false;
    const HRESULT level = cooperativeLevel ? cooperativeLevel() : D3D_OK;
    // A pending reset goes on even when the level reads as good: the meshes gave up their buffers
    // in the earlier attempt and get them back only after a reset that succeeds.
    if (level == D3D_OK && !resetPending_) return true;
    if (level != D3D_OK && level != D3DERR_DEVICENOTRESET) return false;  // still lost: wait
    resetPending_ = true;
    // Reset fails while any default-pool resource is alive, and the stream source and
    // the indices hold references of their own to the mesh's buffers: both are unbound
    // before the buffers go, and the stages' textures with them. Managed textures stay.
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    for (DWORD stage = 0; stage < MaxTextureStages; ++stage) device->SetTexture(stage, nullptr);
    for (OstrelMesh* mesh : meshes)
        if (mesh != nullptr) mesh->releaseBuffers();
    // Reset may write into the record too, so it gets a fresh copy on each attempt.
    D3DPRESENT_PARAMETERS parameters = presentParameters;
    const HRESULT reset = resetDevice ? resetDevice(&parameters) : device->Reset(&parameters);
    // A failed reset leaves the device lost; the next frame tries again.
    if (FAILED(reset)) return false;
    resetPending_ = false;
    // The states come back before the mesh buffers. Textures unbound from the stages above are not
    // bound again here, so drawing code has to set them.
    putBackDefaultState();
    for (OstrelMesh* mesh : meshes) {
        if (mesh == nullptr) continue;
        mesh->createBuffers(device, true);
        mesh->fillBuffers();
    }
    return true;
}

// Goes from the dependents to their owner: textures, then the device, then the Direct3D object.
// Pointers are cleared on the way, so it can be called again, or after a construction that stopped
// halfway.
void OstrelDevice::release() {
    if (textureCache) {
        textureCache->releaseAll();
        textureCache.reset();
    }
    if (direct3d == nullptr) return;
    if (device != nullptr) {
        device->Release();
        device = nullptr;
    }
    direct3d->Release();
    direct3d = nullptr;
}

// The device is gone before the message box opens, so a full-screen picture no longer holds the
// display. The box blocks until it is dismissed, and the log entry follows after that. WM_CLOSE is
// only queued, so control returns to the caller, which must not draw any more.
void OstrelDevice::fatalError(const char* message, bool writeLog) {
    release();
    MessageBoxA(window, message, FatalErrorTitle, MB_OK | MB_ICONEXCLAMATION);
    PostMessageA(window, WM_CLOSE, 0, 0);
    if (writeLog) appendToLog(message);
}

void OstrelDevice::setTextureFilterMode(DWORD mode) {
    // A mode outside 0 to 3 reaches the device unchanged as the filter value itself.
    DWORD filter = mode, mipFilter = mode;
    switch (mode) {
        case 0: filter = D3DTEXF_POINT; mipFilter = D3DTEXF_POINT; break;
        case 1: filter = D3DTEXF_LINEAR; mipFilter = D3DTEXF_POINT; break;
        case 2: filter = D3DTEXF_LINEAR; mipFilter = D3DTEXF_LINEAR; break;
        case 3: filter = D3DTEXF_ANISOTROPIC; mipFilter = D3DTEXF_LINEAR; break;
        default: break;
    }
    // Without mipmap support this overrides whatever the mode chose, and sampling stays on the top
    // level.
    if (!mipMapSupported) mipFilter = D3DTEXF_NONE;
    for (DWORD stage = 0; stage < textureStageCount; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_MINFILTER, filter);
        device->SetTextureStageState(stage, D3DTSS_MAGFILTER, filter);
        device->SetTextureStageState(stage, D3DTSS_MIPFILTER, mipFilter);
    }
}

// Direct3D 8 takes either a shader handle or a fixed-function vertex format code here, which is
// why MeshVertexFormat can be passed.
void OstrelDevice::setVertexShader(DWORD handle) { device->SetVertexShader(handle); }

// A null texture unbinds the stage.
void OstrelDevice::setTexture(DWORD stage, IDirect3DBaseTexture8* texture) { device->SetTexture(stage, texture); }

void OstrelDevice::setMaterial(const OstrelMaterial& material) {
    // The cast below reads the start of the material as a D3DMATERIAL8. This check stops the build
    // if the sizes drift apart, but it does not compare the order of the fields.
    static_assert(sizeof(D3DMATERIAL8) == MaterialRecordSize, "OstrelMaterial must begin with a D3DMATERIAL8");
    device->SetMaterial(reinterpret_cast<const D3DMATERIAL8*>(&material));
}

void OstrelDevice::setAmbientLight(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_ARGB(255, red, green, blue));
}

void OstrelDevice::setAlphaBlending(bool on) { device->SetRenderState(D3DRS_ALPHABLENDENABLE, on ? 1 : 0); }

// The factors have an effect only while setAlphaBlending is on.
void OstrelDevice::setBlendFactors(DWORD source, DWORD destination) {
    device->SetRenderState(D3DRS_SRCBLEND, source);
    device->SetRenderState(D3DRS_DESTBLEND, destination);
}

// When off, lighting takes its colours from the material and ignores those stored in the vertices.
void OstrelDevice::setColorVertex(bool on) { device->SetRenderState(D3DRS_COLORVERTEX, on ? 1 : 0); }

void OstrelDevice::setSpecularEnable(bool on) { device->SetRenderState(D3DRS_SPECULARENABLE, on ? 1 : 0); }

// The depth of 0 passed here is ignored, as only the target flag is set; the depth buffer needs
// clearDepth.
void OstrelDevice::clearTarget(D3DCOLOR color) { device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 0.0f, 0); }

// z runs from 0 at the near plane to 1 at the far plane, so 1 clears to the farthest depth.
void OstrelDevice::clearDepth(float z) { device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, z, 0); }
