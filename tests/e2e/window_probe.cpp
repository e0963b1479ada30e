// Prints what a top-level window holds, as the windows themselves report it: its
// controls' classes, ids and texts, a combo box's items and selection, check-box
// states, the menu with its check marks, and where the window lies. The end-to-end
// tests read these exact texts instead of recognising them in screenshots, whose
// layout (and so what OCR makes of it) changes with the length of a path.
//
//   window_probe [--menu] TITLE      (a TITLE ending in "*" matches its beginning)
//
// One record a line, fields separated by tabs; a text is the last field of its line,
// with backslash, tab, CR, LF and other control bytes written as \\, \t, \r, \n and
// \xNN so that every record stays on one line and reads back exactly:
//   window  CLASS  TITLE
//   rect    X Y WIDTH HEIGHT          the window on the screen
//   client  X Y WIDTH HEIGHT          its client area, origin on the screen
//   xwindow ID                        under Wine, its X window
//   state   FLAGS                     foreground or background, then ",disabled",
//                                     ",hidden" and ",menu" (a menu of its thread
//                                     is open) where they apply
//   child   ID  CLASS  X Y W H  TEXT  every descendant window, in Z order; X and Y
//                                     in its parent's client area
//   check   ID  STATE                 each check box: 0, 1 or 2 (BM_GETCHECK)
//   combo   ID  COUNT  SELECTION  DROPPED  ITEM_HEIGHT  X Y W H
//                                     each combo box; SELECTION is -1 for none,
//                                     DROPPED 1 while its list is down, and the
//                                     dropped list's place on the screen
//   item    ID  INDEX  TEXT           each combo-box item, in order
//   menu    STATE  PATH               with --menu, each menu item; PATH joins the
//                                     texts with " > "
// STATE of a menu item is a comma-separated set of checked, grayed, disabled,
// separator, popup, or "-" for none. Nothing is sent that changes the window.
// Exit code 0 when the window was found, 1 when it was not, 2 on bad usage, 3 when
// its menu could not be read, 4 when it did not answer within 5 s.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "probe_records.h"

namespace {

using probe::escaped;

bool windowAnswered = true;

// A message whose answer is read, with a time limit: a viewer that stopped answering
// makes the probe report it (exit code 4) instead of waiting with it for ever.
LRESULT ask(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result)) {
        windowAnswered = false;
        return 0;
    }
    return static_cast<LRESULT>(result);
}

// Texts are asked for in UTF-16 and written in the system's code page: Wine hands
// another process's ANSI texts back in UTF-16 when the list messages cross over.
std::string narrowed(const wchar_t* text, int length) {
    if (length <= 0) return {};
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, length, &out[0], bytes, nullptr, nullptr);
    return escaped(out.data(), out.size());
}

std::string windowText(HWND window) {
    // WM_GETTEXT, not GetWindowText: only the message reaches a control's text in
    // another process.
    LRESULT length = ask(window, WM_GETTEXTLENGTH);
    if (length <= 0) return {};
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    LRESULT got = ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    return narrowed(text.data(), static_cast<int>(got));
}

std::string className(HWND window) {
    char name[256] = "";
    int length = GetClassNameA(window, name, sizeof name);
    return std::string(name, length > 0 ? static_cast<size_t>(length) : 0);
}

bool sameClass(const std::string& name, const char* wanted) {
    return lstrcmpiA(name.c_str(), wanted) == 0;
}

void printCombo(HWND combo, int id) {
    LRESULT count = ask(combo, CB_GETCOUNT);
    LRESULT selection = ask(combo, CB_GETCURSEL);
    LRESULT dropped = ask(combo, CB_GETDROPPEDSTATE);
    LRESULT itemHeight = ask(combo, CB_GETITEMHEIGHT);
    RECT list = {};
    ask(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
    std::printf("combo\t%d\t%ld\t%ld\t%d\t%ld\t%ld %ld %ld %ld\n", id, static_cast<long>(count),
                static_cast<long>(selection), dropped ? 1 : 0, static_cast<long>(itemHeight), list.left, list.top,
                list.right - list.left, list.bottom - list.top);
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT length = ask(combo, CB_GETLBTEXTLEN, i);
        if (length < 0) continue;
        std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
        LRESULT got = ask(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        std::printf("item\t%d\t%ld\t%s\n", id, static_cast<long>(i), narrowed(text.data(), static_cast<int>(got)).c_str());
    }
}

bool isCheckBox(HWND button) {
    LONG style = GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK;
    return style == BS_CHECKBOX || style == BS_AUTOCHECKBOX || style == BS_3STATE ||
           style == BS_AUTO3STATE || style == BS_RADIOBUTTON || style == BS_AUTORADIOBUTTON;
}

BOOL CALLBACK printChild(HWND child, LPARAM) {
    int id = GetDlgCtrlID(child);
    std::string name = className(child);
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    std::printf("child\t%d\t%s\t%ld %ld %ld %ld\t%s\n", id, name.c_str(), rect.left, rect.top,
                rect.right - rect.left, rect.bottom - rect.top, windowText(child).c_str());
    if (sameClass(name, "ComboBox")) printCombo(child, id);
    if (sameClass(name, "Button") && isCheckBox(child))
        std::printf("check\t%d\t%ld\n", id, static_cast<long>(ask(child, BM_GETCHECK)));
    return TRUE;
}


// The menu's records. A process that may read another's menu (Windows) reads it
// directly; where menus are private to their process (Wine), the probe's DLL is
// loaded into the window's process to write them, and unloads itself.
bool printMenu(HWND window, HMENU menu) {
    if (probe::printMenu(stdout, menu)) return true;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char dll[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, dll, sizeof dll);
    char* slash = std::strrchr(dll, '\\');
    if (length == 0 || length >= sizeof dll || !slash) return false;
    std::snprintf(slash + 1, sizeof dll - (slash + 1 - dll), "window_probe_menu.dll");
    char records[MAX_PATH + 32];
    std::snprintf(records, sizeof records, "%s.%lu.txt", dll, process);
    DeleteFileA(records);

    HANDLE target = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                    PROCESS_VM_WRITE | PROCESS_VM_READ, FALSE, process);
    if (!target) return false;
    bool loaded = false;
    size_t size = std::strlen(dll) + 1;
    if (void* remote = VirtualAllocEx(target, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {
        // kernel32 lies at the same address in every process of a session.
        auto loadLibrary = reinterpret_cast<LPTHREAD_START_ROUTINE>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA")));
        if (WriteProcessMemory(target, remote, dll, size, nullptr)) {
            if (HANDLE thread = CreateRemoteThread(target, nullptr, 0, loadLibrary, remote, 0, nullptr)) {
                loaded = WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0;
                CloseHandle(thread);
            }
        }
        if (loaded) VirtualFreeEx(target, remote, 0, MEM_RELEASE);
    }
    CloseHandle(target);
    if (!loaded) return false;

    // The DLL writes the records from a thread of its own, a moment after it loads.
    FILE* file = nullptr;
    for (int wait = 0; wait < 100 && !file; ++wait) {
        file = std::fopen(records, "rb");
        if (!file) Sleep(50);
    }
    if (!file) return false;
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "hwnd\t%llx\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
    bool mine = false, found = false;
    char line[1024];
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, "hwnd\t", 5) == 0) {
            mine = std::strcmp(line, wanted) == 0;
            found = found || mine;
        } else if (mine) {
            std::fputs(line, stdout);
        }
    }
    std::fclose(file);
    DeleteFileA(records);
    return found;
}

struct TitleSearch {
    std::string prefix;
    HWND found = nullptr;
};

BOOL CALLBACK matchTitle(HWND window, LPARAM search) {
    auto* wanted = reinterpret_cast<TitleSearch*>(search);
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    if (std::strncmp(text, wanted->prefix.c_str(), wanted->prefix.size()) != 0) return TRUE;
    wanted->found = window;
    return FALSE;
}

// The window with exactly that title, or, for a title ending in "*", the first whose
// title begins with the rest (the viewer adds notes to its title).
HWND findWindow(const char* title) {
    size_t length = std::strlen(title);
    if (length == 0 || title[length - 1] != '*') return FindWindowA(nullptr, title);
    TitleSearch search{std::string(title, length - 1)};
    EnumWindows(matchTitle, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

int main(int argc, char** argv) {
    // Records end in LF alone, as the shell that reads them expects.
    _setmode(_fileno(stdout), _O_BINARY);
    bool withMenu = argc == 3 && std::strcmp(argv[1], "--menu") == 0;
    if (argc != 2 && !withMenu) {
        std::fprintf(stderr, "usage: window_probe [--menu] TITLE\n");
        return 2;
    }
    const char* title = argv[argc - 1];
    HWND window = findWindow(title);
    if (!window) {
        std::fprintf(stderr, "no top-level window is titled \"%s\"\n", title);
        return 1;
    }
    std::printf("window\t%s\t%s\n", className(window).c_str(), windowText(window).c_str());
    RECT rect;
    GetWindowRect(window, &rect);
    std::printf("rect\t%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    RECT client;
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    std::printf("client\t%ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
    // Under Wine, the X window that shows it, for tools that act on X windows.
    if (HANDLE x = GetPropA(window, "__wine_x11_whole_window"))
        std::printf("xwindow\t%llu\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(x)));
    // A menu being tracked: keys sent before it is open reach the window instead.
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    const bool inMenu = GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &gui) &&
                        (gui.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE)) != 0;
    std::printf("state\t%s%s%s%s\n", GetForegroundWindow() == window ? "foreground" : "background",
                IsWindowEnabled(window) ? "" : ",disabled", IsWindowVisible(window) ? "" : ",hidden",
                inMenu ? ",menu" : "");
    EnumChildWindows(window, printChild, 0);
    if (!windowAnswered) {
        std::fflush(stdout);
        std::fprintf(stderr, "\"%s\" does not answer\n", title);
        return 4;
    }
    if (HMENU menu = withMenu ? GetMenu(window) : nullptr) {
        if (!printMenu(window, menu)) {
            std::fprintf(stderr, "the menu of \"%s\" could not be read\n", title);
            return 3;
        }
    }
    std::fflush(stdout);
    return 0;
}
