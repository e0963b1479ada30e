#include "render/d3d8_api.h"

IDirect3D8* createDirect3D8() {
    using CreateFunction = IDirect3D8*(WINAPI*)(UINT);
    // Loaded once and kept for the life of the process: the device's code lives there.
    static HMODULE library = LoadLibraryA("d3d8.dll");
    if (library == nullptr) return nullptr;
    const auto create = reinterpret_cast<CreateFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "Direct3DCreate8")));
    if (create == nullptr) return nullptr;
    return create(Direct3DSdkVersion);
}
