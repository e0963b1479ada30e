// The viewer's long-lived state, one global instance each, and its start-up, frame and
// shut-down.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/timer.h"
#include "geometry/mesh.h"
#include "geometry/scene.h"
#include "render/device.h"
#include "view/camera.h"
#include "view/fit.h"
#include "view/light.h"

extern OstrelTimer frameTimer;
extern OstrelCamera camera;
extern OstrelDirectionalLight light;
extern std::unique_ptr<OstrelDevice> renderDevice;
extern std::unique_ptr<OstrelMesh> currentMesh;
// Every object of a file at once, shown instead of currentMesh while it is not empty.
extern OstrelScene currentScene;

enum AppState : std::int32_t { AppStarting = 0, AppRunning = 1, AppClosing = 2 };
extern std::int32_t appState;
extern bool windowActive;
extern std::int32_t rotateObject;
extern bool wireframe;
extern bool lightFollowsCamera;
// Whether a successful load frames the new object.
extern bool fitOnLoad;
// Around the pivot of what is drawn; the clip planes follow it every frame.
extern OstrelSphere sceneSphere;

extern HWND mainWindow;
extern HWND renderWindow;
extern HWND objectList;
extern HMENU mainMenu;

// Creates the device for the render window, places the camera and the light and builds
// the red cube. False, after telling the user, when no device could be made.
bool startUp();
void drawFrame();
// The meshes a frame draws: the scene's, or else the current mesh.
std::vector<OstrelMesh*> shownMeshes();
// Looks at the drawn object's pivot (a scene's middle) from the present direction, from
// where it fills most of the picture. Nothing happens without a mesh.
void fitObjectToView();
// After a load has replaced what is shown: gives back the textures nothing shown uses
// any more, measures what is shown for the clip planes, and frames it if fitOnLoad.
void showLoaded();
// The camera as start-up places it.
void resetView();
// Deletes the mesh and the scene, then the device that holds their buffers.
void shutDown();
// Dispatches messages and draws a frame whenever none is waiting; returns the quit
// message's exit code.
int runFrameLoop();
