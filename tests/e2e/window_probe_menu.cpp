// The window probe's other half: loaded into the viewer's process by the probe, it
// writes the menus of that process's top-level windows, which this Wine lets only
// their own process read, to "<this DLL's path>.<process id>.txt":
//   hwnd  HANDLE      a window, in hexadecimal, followed by its menu's records
// The menus are read on a thread of its own, not inside DllMain: there the loader's
// lock is held, and the viewer's thread may be waiting for it while holding what the
// menu calls need. The thread then unloads the DLL, leaving the viewer as it was, so
// the next probe loads it afresh.
#include <windows.h>

#include <cstdio>

#include "probe_records.h"

namespace {

HINSTANCE self;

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

DWORD WINAPI writeMenus(void*) {
    char path[MAX_PATH + 32];
    DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        std::snprintf(path + length, sizeof path - length, ".%lu.txt", GetCurrentProcessId());
        // Written whole under another name first: the probe takes the file as soon
        // as it appears.
        char partial[sizeof path + 8];
        std::snprintf(partial, sizeof partial, "%s.part", path);
        if (FILE* file = std::fopen(partial, "wb")) {
            EnumWindows(printWindowMenu, reinterpret_cast<LPARAM>(file));
            std::fclose(file);
            MoveFileExA(partial, path, MOVEFILE_REPLACE_EXISTING);
        }
    }
    FreeLibraryAndExitThread(self, 0);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    self = instance;
    HANDLE thread = CreateThread(nullptr, 0, writeMenus, nullptr, 0, nullptr);
    if (!thread) return FALSE;
    CloseHandle(thread);
    return TRUE;
}
