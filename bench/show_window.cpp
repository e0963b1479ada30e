// Minimises or restores another program's top-level window, as its minimise box or a
// program calling ShowWindow would, for the benchmarks that measure the viewer while it
// is minimised: under Wine on an X server without a window manager, asking the X
// server to iconify a window does nothing.
//
//   show_window minimise-box|minimise|restore TITLE
//
// minimise-box sends WM_SYSCOMMAND SC_MINIMIZE, minimise calls ShowWindow with
// SW_MINIMIZE, restore calls ShowWindow with SW_RESTORE. Prints the window's state
// afterwards: "iconic" or "shown", then "foreground" or "background". Exit code 0 when
// done, 1 when no window has that title, 2 on bad usage.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: show_window minimise-box|minimise|restore TITLE\n");
        return 2;
    }
    const HWND window = FindWindowA(nullptr, argv[2]);
    if (window == nullptr) {
        std::fprintf(stderr, "no window titled \"%s\"\n", argv[2]);
        return 1;
    }
    if (std::strcmp(argv[1], "minimise-box") == 0) {
        DWORD_PTR result = 0;
        SendMessageTimeoutA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0, SMTO_ABORTIFHUNG, 5000, &result);
    } else if (std::strcmp(argv[1], "minimise") == 0) {
        ShowWindow(window, SW_MINIMIZE);
    } else if (std::strcmp(argv[1], "restore") == 0) {
        ShowWindow(window, SW_RESTORE);
    } else {
        std::fprintf(stderr, "unknown command \"%s\"\n", argv[1]);
        return 2;
    }
    std::printf("%s %s\n", IsIconic(window) ? "iconic" : "shown",
                GetForegroundWindow() == window ? "foreground" : "background");
    return 0;
}
