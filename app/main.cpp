// The entry point: the windows, then start-up and the frame loop.
#include <windows.h>

#include <cstdlib>

#include "app/commands.h"
#include "app/viewer.h"
#include "app/window.h"

// A "*" on the command line means every object of the file, not the files of the
// current folder: the runtime must not expand it.
int _dowildcard = 0;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    createViewerWindows(instance, true);
    appState = startUp() ? AppRunning : AppClosing;
    showLogo(instance);
    // Ostrel.exe FILE [OBJECT | *]: as if the file were opened and the object, or every
    // object of it, loaded.
    if (appState == AppRunning && __argc >= 2) openCommandLine(__argv[1], __argc >= 3 ? __argv[2] : nullptr);
    return runFrameLoop();
}
