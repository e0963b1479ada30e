// What the viewer's keys, menu items, buttons and check boxes do.
#pragma once

#include <windows.h>

// The scene file last chosen in the open dialog; "Load" reads the object from it.
extern char scenePath[512];

// Each returns true when it handled the key or command.
bool handleKey(WPARAM key);
bool handleCommand(HWND window, WPARAM wParam);

// Opens a scene file as "Open File..." does: lists its objects and makes it the file
// "Load" reads from. For the command line and for a file dropped on the window.
void openScenePath(const char* path);
// Selects the named object in the list and loads it from the current scene file; the
// name "*" loads every object of it.
void loadNamedObject(const char* name);

// Writes the last frame drawn to a PNG file through savePictureFile, which keeps any
// old file there unless the new one is whole; false when there is no frame, the path
// names a device or the file cannot be written.
bool savePicture(const char* path);

// Fills the object list with the named objects of the scene file.
void listSceneObjects(const char* path);
// Loads the named object of the scene file and shows it alone, framed and turned
// about the middle of its bounds as a whole scene is.
void loadSelectedObject(const char* path, const char* name);
// Loads every object of the scene file and shows them together, each where the file
// puts it; when none loads, says so and leaves the picture as it was.
void loadAllSceneObjects(const char* path);
