#include "app/viewer.h"

#include "geometry/default_cube.h"

// Constructed in this order before WinMain runs.
OstrelTimer frameTimer;
OstrelCamera camera;
OstrelDirectionalLight light;

std::unique_ptr<OstrelDevice> renderDevice;
std::unique_ptr<OstrelMesh> currentMesh;
OstrelScene currentScene;
std::int32_t appState = AppStarting;
bool windowActive = true;  // the first frames come before the first WM_ACTIVATE
std::int32_t rotateObject = 1;
bool wireframe = false;
bool lightFollowsCamera = false;
bool fitOnLoad = true;
OstrelSphere sceneSphere;

HWND mainWindow = nullptr;
HWND renderWindow = nullptr;
HWND objectList = nullptr;
HMENU mainMenu = nullptr;

namespace {

void setViewTransform() {
    OstrelCamera::computeViewMatrix(camera.viewMatrix, camera.eye, camera.target, camera.up);
    renderDevice->device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&camera.viewMatrix));
    // Fixed clip planes would cut a large object or lose a small one's depth; these
    // hug the object from wherever the keys and the mouse have taken the camera.
    OstrelMatrix projection;
    computeProjection(projection, sceneSphere, camera.eye);
    renderDevice->device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&projection));
}

}  // namespace

bool startUp() {
    try {
        renderDevice = std::make_unique<OstrelDevice>(renderWindow, 640, 480, 32, 5, 2);
    } catch (const OstrelInitException&) {
        renderDevice.reset();
        // The fatal-error report has already posted WM_CLOSE to the render window.
        // Dispatched inside this box's own message loop, it would destroy the window,
        // post the quit message and end the box before anyone could read it. It is
        // taken off the queue: the main window's close below ends everything anyway.
        MSG pending;
        while (PeekMessageA(&pending, renderWindow, WM_CLOSE, WM_CLOSE, PM_REMOVE)) {
        }
        MessageBoxA(nullptr, "Could not initialize requested graphics mode", "Ostrel Initialization Exception",
                    MB_ICONERROR);
        PostMessageA(mainWindow, WM_CLOSE, 0, 0);
        return false;
    }
    resetView();
    buildDefaultCube(renderDevice->device, 30.0f, currentMesh);
    sceneSphere = boundingSphere(*currentMesh);
    setViewTransform();
    light.setDevice(renderDevice->device);
    light.setDirection({0, 0, 1});
    light.apply();
    currentMesh->material.setDiffuseAndAmbient(1, 0, 0, 1);
    frameTimer.start();
    return true;
}

std::vector<OstrelMesh*> shownMeshes() {
    std::vector<OstrelMesh*> meshes;
    if (!currentScene.empty()) {
        for (const auto& mesh : currentScene.meshes) meshes.push_back(mesh.get());
    } else if (currentMesh) {
        meshes.push_back(currentMesh.get());
    }
    return meshes;
}

void drawFrame() {
    if (!renderDevice || !renderDevice->device) return;
    const std::vector<OstrelMesh*> meshes = shownMeshes();
    if (meshes.empty()) return;
    if (!renderDevice->restoreIfLost(meshes)) {
        // A lost device draws nothing until it can be reset; look again shortly.
        Sleep(50);
        return;
    }
    setViewTransform();
    if (lightFollowsCamera) {
        OstrelVector direction;
        light.setDirection(camera.viewDirection(direction));
    }
    light.apply();
    // The time since start-up in seconds, used as radians: one radian a second. A
    // scene's meshes all turn about the scene's middle, so its parts stay together.
    const float angle = static_cast<float>(frameTimer.elapsedMilliseconds()) * 0.001f;
    for (OstrelMesh* mesh : meshes) {
        mesh->orientationMatrix.setIdentity();
        if (rotateObject != 0) mesh->orientationMatrix.rotate(angle, angle, 0.0f);
    }
    renderDevice->clearTarget(0);
    renderDevice->clearDepth(1.0f);
    IDirect3DDevice8* device = renderDevice->device;
    device->BeginScene();
    std::vector<std::size_t> order;
    if (!currentScene.empty()) order = currentScene.drawOrder(meshes.front()->orientationMatrix, camera.eye);
    else order = {0};
    for (std::size_t i : order) {
        if (wireframe) renderDevice->drawWireframe(*meshes[i]);
        else renderDevice->drawSolid(*meshes[i]);
    }
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

namespace {

// Around what is shown: the scene's middle, or the object's pivot.
bool measureShown() {
    if (!currentScene.empty()) sceneSphere = boundingSphere(currentScene);
    else if (currentMesh) sceneSphere = boundingSphere(*currentMesh);
    else return false;
    return true;
}

}  // namespace

void fitObjectToView() {
    if (measureShown()) fitCameraToSphere(camera, sceneSphere);
}

void showLoaded() {
    if (renderDevice && renderDevice->textureCache) {
        std::vector<IDirect3DTexture8*> inUse;
        for (const OstrelMesh* mesh : shownMeshes())
            for (int i = 0; i < mesh->material.layerCount && i < MaxTextureLayers; ++i)
                inUse.push_back(mesh->material.layerTextures[i]);
        renderDevice->textureCache->releaseUnused(inUse);
    }
    if (measureShown() && fitOnLoad) fitCameraToSphere(camera, sceneSphere);
}

void resetView() { camera.setLookAt({0, 50, -100}, {0, 0, 0}, {0, 1, 0}); }

void shutDown() {
    currentScene.destroy();
    if (currentMesh) {
        currentMesh->destroy();
        currentMesh.reset();
    }
    if (renderDevice) {
        renderDevice->release();
        renderDevice.reset();
    }
}

int runFrameLoop() {
    MSG message;
    for (;;) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else if (appState == AppRunning && windowActive) {
            drawFrame();
        } else {
            // Nothing to draw: sleep until a message comes instead of spinning a core.
            WaitMessage();
        }
    }
}
