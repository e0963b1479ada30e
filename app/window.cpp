// The window classes, the main window with its menu and controls, the render window,
// and their window procedures.
#include "app/window.h"

#include <shellapi.h>

#include <string>

#include "app/commands.h"
#include "app/control_ids.h"
#include "app/viewer.h"
#include "resources/resource_ids.h"

namespace {

constexpr int RenderWidth = 640;
constexpr int RenderHeight = 480;

HWND logoWindow = nullptr;

// A drag across the picture's width turns the camera half way round.
constexpr float DragRadiansPerPixel = 3.14159265358979323846f / RenderWidth;
constexpr float WheelStep = 0.05f;  // of the eye-to-target distance, as the A and Z keys
bool dragging = false;
POINT dragFrom = {0, 0};
int wheelRest = 0;  // a fine wheel's part of a notch, kept for the next message

POINT pointOf(LPARAM lParam) {
    return {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

}  // namespace

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_ACTIVATE:
            windowActive = LOWORD(wParam) != 0;
            return 0;
        case WM_SIZE:
            // The render window's own WM_SIZE comes here too and says nothing of this.
            if (window == mainWindow) {
                if (wParam == SIZE_MINIMIZED) windowMinimised = true;
                else if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) windowMinimised = false;
            }
            return 0;
        case WM_CLOSE:
            appState = AppClosing;
            shutDown();
            DestroyWindow(window);
            return 0;
        case WM_DROPFILES: {
            const HDROP drop = reinterpret_cast<HDROP>(wParam);
            // Of several files only the first is a scene to show. Taken whole, however
            // long, so that a path too long for the viewer is refused by name and not
            // opened cut short.
            std::string path(DragQueryFileA(drop, 0, nullptr, 0), '\0');
            const bool got = !path.empty() && DragQueryFileA(drop, 0, path.data(), UINT(path.size() + 1)) != 0;
            DragFinish(drop);
            if (got) openScenePath(path.c_str());
            if (IsWindow(renderWindow)) SetFocus(renderWindow);
            return 0;
        }
        case WM_MOUSEWHEEL: {
            takeOrbitCamera();
            wheelRest += GET_WHEEL_DELTA_WPARAM(wParam);
            for (; wheelRest >= WHEEL_DELTA; wheelRest -= WHEEL_DELTA) camera.zoom(WheelStep);
            for (; wheelRest <= -WHEEL_DELTA; wheelRest += WHEEL_DELTA) camera.zoom(-WheelStep);
            return 0;
        }
        case WM_KEYDOWN:
            if (handleKey(wParam)) return 0;
            return DefWindowProcA(window, message, wParam, lParam);
        case WM_COMMAND:
            if (handleCommand(window, wParam)) {
                // A clicked button keeps the keyboard otherwise, and the arrow keys
                // would move nothing until a click into the picture.
                if (IsWindow(renderWindow)) SetFocus(renderWindow);
                return 0;
            }
            return DefWindowProcA(window, message, wParam, lParam);
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

namespace {

void dragTo(POINT to) {
    if (to.x == dragFrom.x && to.y == dragFrom.y) return;
    takeOrbitCamera();
    // Right turns as the Left key does and down as the Up key: the object follows the
    // pointer.
    camera.rotate((to.y - dragFrom.y) * DragRadiansPerPixel, (to.x - dragFrom.x) * DragRadiansPerPixel, 0);
    dragFrom = to;
}

}  // namespace

LRESULT CALLBACK renderWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
            SetFocus(renderWindow);
            // Captured, the drag goes on when the pointer leaves the picture.
            SetCapture(renderWindow);
            dragging = true;
            dragFrom = pointOf(lParam);
            return 0;
        case WM_MOUSEMOVE:
            if (dragging && (wParam & MK_LBUTTON)) dragTo(pointOf(lParam));
            return 0;
        case WM_LBUTTONUP:
            // The drag ends where the button is let go, even when the last move before
            // it never arrived as a message of its own.
            if (dragging) dragTo(pointOf(lParam));
            dragging = false;
            if (GetCapture() == renderWindow) ReleaseCapture();
            return 0;
        case WM_CAPTURECHANGED:
            dragging = false;
            return 0;
        default:
            break;
    }
    // Keys pressed while the render window has the focus, and a close or destroy that
    // reaches it, are handled as the main window's.
    return mainWindowProc(window, message, wParam, lParam);
}

namespace {

HWND createChild(HINSTANCE instance, const char* className, const char* text, DWORD style, int x, int y, int width,
                 int height, int id) {
    const HWND control = CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height,
                                         mainWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                                         nullptr);
    // Controls outside a dialog draw with the bold system font, in which the boxes'
    // labels are cut off at the sizes the layout gives them; dialogs use this one.
    // The object list is left as it is: its height follows its font.
    if (lstrcmpiA(className, "BUTTON") == 0)
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return control;
}

}  // namespace

HWND createViewerWindows(HINSTANCE instance, bool visible) {
    const HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_OSTREL));
    WNDCLASSEXA mainClass{};
    mainClass.cbSize = sizeof mainClass;
    mainClass.style = CS_HREDRAW | CS_VREDRAW;
    mainClass.lpfnWndProc = mainWindowProc;
    mainClass.hInstance = instance;
    mainClass.hIcon = icon;
    mainClass.hIconSm = static_cast<HICON>(
        LoadImageA(instance, MAKEINTRESOURCEA(IDI_OSTREL), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    mainClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    mainClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1));
    mainClass.lpszClassName = "OstrWin";
    RegisterClassExA(&mainClass);

    WNDCLASSEXA renderClass{};
    renderClass.cbSize = sizeof renderClass;
    renderClass.style = CS_HREDRAW | CS_VREDRAW;
    renderClass.lpfnWndProc = renderWindowProc;
    renderClass.hInstance = instance;
    renderClass.hCursor = mainClass.hCursor;
    renderClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    renderClass.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512));  // IDI_APPLICATION
    renderClass.hIconSm = icon;
    renderClass.lpszClassName = "OstrWinRender";
    RegisterClassExA(&renderClass);

    mainMenu = LoadMenuA(instance, MAKEINTRESOURCEA(IDR_MAINMENU));

    // Centred for a 640 x 480 window, halved by an arithmetic shift.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - RenderWidth) >> 1;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - RenderHeight) >> 1;
    const DWORD style = (visible ? WS_VISIBLE : 0) | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    mainWindow = CreateWindowExA(0, "OstrWin", MainWindowTitle, style, x, y, 650, 586,
                                 nullptr, mainMenu, instance, nullptr);
    DragAcceptFiles(mainWindow, TRUE);
    renderWindow = createChild(instance, "OstrWinRender", "Ostrel Rendering Window", 0, 2, 60, RenderWidth,
                               RenderHeight, 0);
    createChild(instance, "BUTTON", "Open File...", BS_PUSHBUTTON, 4, 5, 140, 22, OpenButtonId);
    objectList = createChild(instance, "COMBOBOX", "Select object to load",
                             WS_BORDER | WS_TABSTOP | CBS_HASSTRINGS | CBS_DROPDOWNLIST, 150, 4, 160, 300, 0);
    createChild(instance, "BUTTON", "Load", WS_TABSTOP | BS_PUSHBUTTON, 315, 5, 80, 22, LoadButtonId);
    createChild(instance, "BUTTON", "About", WS_TABSTOP | BS_PUSHBUTTON, 405, 5, 80, 22, AboutButtonId);
    createChild(instance, "BUTTON", "Rotate object constantly", WS_TABSTOP | BS_CHECKBOX, 340, 33, 180, 20,
                RotateBoxId);
    CheckDlgButton(mainWindow, RotateBoxId, BST_CHECKED);
    createChild(instance, "BUTTON", "Light Follows Camera", WS_TABSTOP | BS_CHECKBOX, 4, 33, 160, 20, LightBoxId);
    createChild(instance, "BUTTON", "Render as Wireframe", WS_TABSTOP | BS_CHECKBOX, 170, 33, 160, 20,
                WireframeBoxId);
    logoWindow = createChild(instance, "STATIC", "Ostrel Logo", SS_BITMAP, 523, 3, 118, 53, 0);

    return mainWindow;
}

void showLogo(HINSTANCE instance) {
    const HANDLE logoBitmap = LoadImageA(instance, MAKEINTRESOURCEA(IDB_LOGO), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
    SendMessageA(logoWindow, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logoBitmap));
}
