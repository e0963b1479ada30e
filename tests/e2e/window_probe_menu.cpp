// The window probe's other half: loaded into the viewer's process by the probe, it
// writes the menus of that process's top-level windows, which this Wine lets only
// their own process read, to "<this DLL's path>.<process id>.txt":
//   hwnd  HANDLE      a window, in hexadecimal, followed by its menu's records
// It then refuses to stay loaded, so the viewer is left as it was and the next probe
// loads it afresh.
#include <windows.h>

#include <cstdio>

#include "probe_records.h"

namespace {

BOOL CALLBACK printWindowMenu(HWND window, LPARAM out) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId()) return TRUE;
    HMENU menu = GetMenu(window);
    if (!menu) return TRUE;
    FILE* file = reinterpret_cast<FILE*>(out);
    std::fprintf(file, "hwnd\t%llx\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
    probe::printMenu(file, menu);
    return TRUE;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    char path[MAX_PATH + 32];
    DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return FALSE;
    std::snprintf(path + length, sizeof path - length, ".%lu.txt", GetCurrentProcessId());
    if (FILE* file = std::fopen(path, "wb")) {
        EnumWindows(printWindowMenu, reinterpret_cast<LPARAM>(file));
        std::fclose(file);
    }
    return FALSE;
}
