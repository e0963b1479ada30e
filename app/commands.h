// What the viewer's keys, menu items, buttons and check boxes do.
#pragma once

#include <windows.h>

// The scene file last chosen in the open dialog; "Load" reads the object from it.
extern char scenePath[512];

// Each returns true when it handled the key or command.
bool handleKey(WPARAM key);
bool handleCommand(HWND window, WPARAM wParam);

// Fills the object list with the named objects of the scene file.
void listSceneObjects(const char* path);
// Loads the named object of the scene file into the mesh that is drawn.
void loadSelectedObject(const char* path, const char* name);
