// The one place that reaches d3d8.dll. MinGW has no import library for it, so the
// entry point is looked up at run time.
#pragma once

#include <windows.h>
#include <d3d8.h>

// The SDK version the viewer was written against.
constexpr UINT Direct3DSdkVersion = 120;

// A new Direct3D 8 object, or null when d3d8.dll, its entry point or the object itself
// cannot be had.
IDirect3D8* createDirect3D8();
