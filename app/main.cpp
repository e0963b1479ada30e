// The entry point: the windows, then start-up and the frame loop.
#include <windows.h>

#include "app/viewer.h"
#include "app/window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    createViewerWindows(instance, true);
    appState = startUp() ? AppRunning : AppClosing;
    showLogo(instance);
    return runFrameLoop();
}
