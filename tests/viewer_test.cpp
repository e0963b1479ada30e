// The viewer's keys and commands on its real main window, kept hidden: what each key
// does to the camera and the flags, what each command does to its flag and its two
// check marks, and the boxes the file commands and About show. A watcher plays
// the user at the boxes and dialogs, so that no test waits for a person.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/commands.h"
#include "app/control_ids.h"
#include "app/viewer.h"
#include "app/window.h"
#include "resources/resource_ids.h"
#include "scene/chunk_ids.h"
#include "tests/chunk_writer.h"
#include "tests/test_files.h"

namespace {

struct SeenDialog {
    std::string title;
    std::string text;  // a message box's message; empty for other dialogs
};

// Plays the user at the dialog boxes of this thread while it lives: as each box comes
// up, reads its title and message and closes it with Cancel. It watches through a
// hook, so that it also sees a box that something else ends at once. A guard closes
// any box still open after half a minute, so that a test never hangs.
class DialogWatcher {
public:
    DialogWatcher() {
        current_ = this;
        hook_ = SetWindowsHookExA(WH_CBT, &DialogWatcher::onEvent, nullptr, GetCurrentThreadId());
        guard_ = std::thread([this] {
            for (int waited = 0; waited < 3000 && !done_; ++waited) Sleep(10);
            while (!done_) {
                if (HWND box = openDialog()) PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
                Sleep(100);
            }
        });
    }
    ~DialogWatcher() {
        done_ = true;
        guard_.join();
        UnhookWindowsHookEx(hook_);
        current_ = nullptr;
    }
    const std::vector<SeenDialog>& seen() const { return seen_; }

private:
    static bool isDialog(HWND window) {
        char className[32] = {};
        GetClassNameA(window, className, sizeof className);
        return std::string(className) == "#32770";
    }
    static LRESULT CALLBACK onEvent(int code, WPARAM wParam, LPARAM lParam) {
        const HWND window = reinterpret_cast<HWND>(wParam);
        if (current_ != nullptr && code == HCBT_ACTIVATE && isDialog(window) && window != current_->last_) {
            current_->last_ = window;
            char title[256] = {}, text[1024] = {};
            GetWindowTextA(window, title, sizeof title);
            GetDlgItemTextA(window, 0xFFFF, text, sizeof text);  // a message box's message
            current_->seen_.push_back({title, text});
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        }
        if (current_ != nullptr && code == HCBT_DESTROYWND && window == current_->last_) current_->last_ = nullptr;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static HWND openDialog() {
        struct Search {
            HWND found = nullptr;
        } search;
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                DWORD process = 0;
                GetWindowThreadProcessId(window, &process);
                if (process != GetCurrentProcessId() || !isDialog(window) || !IsWindowVisible(window)) return TRUE;
                reinterpret_cast<Search*>(data)->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    static inline DialogWatcher* current_ = nullptr;
    HHOOK hook_ = nullptr;
    HWND last_ = nullptr;
    std::vector<SeenDialog> seen_;
    std::atomic<bool> done_{false};
    std::thread guard_;
};

void pumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool menuChecked(UINT id) { return (GetMenuState(mainMenu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; }
bool boxChecked(int id) { return IsDlgButtonChecked(mainWindow, id) == BST_CHECKED; }

std::vector<std::string> listedObjects() {
    std::vector<std::string> names;
    const LRESULT count = SendMessageA(objectList, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char name[256] = {};
        SendMessageA(objectList, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(name));
        names.emplace_back(name);
    }
    return names;
}

// The viewer's windows as the program makes them, hidden, with its flags and camera
// as start-up leaves them; no device, which none of these commands needs.
class ViewerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(createViewerWindows(GetModuleHandleA(nullptr), false), nullptr);
        pumpMessages();
        rotateObject = 1;
        wireframe = false;
        lightFollowsCamera = false;
        camera.setLookAt({0, 50, -100}, {0, 0, 0}, {0, 1, 0});
        scenePath[0] = '\0';
    }
    void TearDown() override {
        DestroyWindow(mainWindow);
        pumpMessages();  // the quit message that WM_DESTROY posts goes too
        currentMesh.reset();
    }
    static void command(WORD id, WORD notification = 0) {
        SendMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(id, notification), 0);
    }
    static void key(WPARAM virtualKey, HWND to = mainWindow) { SendMessageA(to, WM_KEYDOWN, virtualKey, 0); }
};

}  // namespace

TEST_F(ViewerWindow, KeysTurnAndMoveTheCameraAndSwitchTwoFlagsButNotTheirMarks) {
    struct Case {
        const char* what;
        WPARAM key;
        void (*expected)(OstrelCamera&);  // what the key should do to a camera
        bool lightFollows, wireframe;
    };
    const Case cases[] = {
        {"Left", VK_LEFT, [](OstrelCamera& c) { c.rotate(0, 0.05f, 0); }, false, false},
        {"Right", VK_RIGHT, [](OstrelCamera& c) { c.rotate(0, -0.05f, 0); }, false, false},
        {"Up", VK_UP, [](OstrelCamera& c) { c.rotate(0.05f, 0, 0); }, false, false},
        {"Down", VK_DOWN, [](OstrelCamera& c) { c.rotate(-0.05f, 0, 0); }, false, false},
        {"A", 'A', [](OstrelCamera& c) { c.zoom(0.05f); }, false, false},
        {"Z", 'Z', [](OstrelCamera& c) { c.zoom(-0.05f); }, false, false},
        {"L", 'L', [](OstrelCamera&) {}, true, false},
        {"W", 'W', [](OstrelCamera&) {}, false, true},
        {"F1", VK_F1, [](OstrelCamera&) {}, false, false},
        {"keypad 4", VK_NUMPAD4, [](OstrelCamera&) {}, false, false},
        {"S", 'S', [](OstrelCamera&) {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each key twice, from a known start: the second press shows that the flags
        // switch back and the camera keeps going.
        for (HWND target : {mainWindow, renderWindow}) {
            camera.setLookAt({0, 50, -100}, {0, 0, 0}, {0, 1, 0});
            lightFollowsCamera = false;
            wireframe = false;
            OstrelCamera expected;
            expected.setLookAt({0, 50, -100}, {0, 0, 0}, {0, 1, 0});
            key(c.key, target);
            c.expected(expected);
            EXPECT_EQ(camera.eye.x, expected.eye.x);
            EXPECT_EQ(camera.eye.y, expected.eye.y);
            EXPECT_EQ(camera.eye.z, expected.eye.z);
            EXPECT_EQ(camera.up.y, expected.up.y);
            EXPECT_EQ(lightFollowsCamera, c.lightFollows);
            EXPECT_EQ(wireframe, c.wireframe);
            EXPECT_FALSE(boxChecked(WireframeBoxId) || menuChecked(ID_VIEW_WIREFRAME));
            EXPECT_FALSE(boxChecked(LightBoxId) || menuChecked(ID_VIEW_LIGHT_FOLLOWS));
            key(c.key, target);
            c.expected(expected);
            EXPECT_EQ(camera.eye.x, expected.eye.x);
            EXPECT_EQ(camera.eye.z, expected.eye.z);
            EXPECT_FALSE(lightFollowsCamera);
            EXPECT_FALSE(wireframe);
        }
        // The keys never touch the marks: they show the options as the commands left them.
        EXPECT_FALSE(menuChecked(ID_VIEW_WIREFRAME));
        EXPECT_FALSE(boxChecked(WireframeBoxId));
        EXPECT_FALSE(menuChecked(ID_VIEW_LIGHT_FOLLOWS));
        EXPECT_FALSE(boxChecked(LightBoxId));
        EXPECT_TRUE(menuChecked(ID_VIEW_ROTATE));
        EXPECT_TRUE(boxChecked(RotateBoxId));
        EXPECT_EQ(rotateObject, 1);
    }
}

TEST_F(ViewerWindow, OptionCommandsSwitchTheirFlagAndSetBothMarksFromIt) {
    struct Case {
        const char* what;
        WORD id;
        bool (*flag)();
        UINT menuId;
        int boxId;
    };
    const Case cases[] = {
        {"menu: wireframe", ID_VIEW_WIREFRAME, [] { return wireframe; }, ID_VIEW_WIREFRAME, WireframeBoxId},
        {"box: wireframe", WireframeBoxId, [] { return wireframe; }, ID_VIEW_WIREFRAME, WireframeBoxId},
        {"menu: light follows", ID_VIEW_LIGHT_FOLLOWS, [] { return lightFollowsCamera; }, ID_VIEW_LIGHT_FOLLOWS,
         LightBoxId},
        {"box: light follows", LightBoxId, [] { return lightFollowsCamera; }, ID_VIEW_LIGHT_FOLLOWS, LightBoxId},
        {"menu: rotate", ID_VIEW_ROTATE, [] { return rotateObject != 0; }, ID_VIEW_ROTATE, RotateBoxId},
        {"box: rotate", RotateBoxId, [] { return rotateObject != 0; }, ID_VIEW_ROTATE, RotateBoxId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool before = c.flag();
        EXPECT_EQ(menuChecked(c.menuId), before);
        EXPECT_EQ(boxChecked(c.boxId), before);
        for (int press = 1; press <= 2; ++press) {
            command(c.id);
            const bool now = press == 1 ? !before : before;
            EXPECT_EQ(c.flag(), now) << "press " << press;
            EXPECT_EQ(menuChecked(c.menuId), now) << "press " << press;
            EXPECT_EQ(boxChecked(c.boxId), now) << "press " << press;
        }
        // A notification from a control is not a command (1 is also what the object
        // list sends when its selection changes).
        command(c.id, 1);
        EXPECT_EQ(c.flag(), before);
        EXPECT_EQ(boxChecked(c.boxId), before);
    }
    EXPECT_EQ(rotateObject, 1);  // set to 1, not to any other true value
}

TEST_F(ViewerWindow, WSwitchesWireframeAndTheBoxThenSwitchesItBack) {
    key('W');
    EXPECT_TRUE(wireframe);
    EXPECT_FALSE(boxChecked(WireframeBoxId));
    EXPECT_FALSE(menuChecked(ID_VIEW_WIREFRAME));
    // Clicking the box switches the flag once more and sets the marks from it.
    command(WireframeBoxId);
    EXPECT_FALSE(wireframe);
    EXPECT_FALSE(boxChecked(WireframeBoxId));
    EXPECT_FALSE(menuChecked(ID_VIEW_WIREFRAME));
}

TEST_F(ViewerWindow, AboutShowsItsBoxFromMenuAndButton) {
    for (WORD id : {WORD(ID_HELP_ABOUT), AboutButtonId}) {
        SCOPED_TRACE(id);
        DialogWatcher watcher;
        command(id);
        const auto& seen = watcher.seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].title, "About");
        EXPECT_EQ(seen[0].text, "3D model viewer by Tessel / the Warren");
    }
}

TEST_F(ViewerWindow, CancellingTheOpenDialogChangesNothing) {
    SendMessageA(objectList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Kept"));
    std::snprintf(scenePath, sizeof scenePath, "%s", "C:\\kept.3ds");
    for (WORD id : {WORD(ID_FILE_OPEN), OpenButtonId}) {
        SCOPED_TRACE(id);
        DialogWatcher watcher;
        command(id);
        const auto& seen = watcher.seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].title, "Open 3DS Scene File");
        EXPECT_EQ(listedObjects(), std::vector<std::string>{"Kept"});
        EXPECT_STREQ(scenePath, "C:\\kept.3ds");
    }
}

TEST_F(ViewerWindow, FileCommandsReportWhatWentWrong) {
    ChunkWriter empty;
    empty.begin(chunk::Main).begin(chunk::Editor).begin(0x3D3E).dword(3).end().end().end();
    const TemporaryFile noObjects("no_objects.3ds", empty.bytes());
    const TemporaryFile notAScene("not_a_scene.3ds", {'t', 'e', 'x', 't'});
    const std::string noObjectsPath = noObjects.path();
    const std::string notAScenePath = notAScene.path();

    // A scene without named objects empties the list.
    SendMessageA(objectList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Old"));
    listSceneObjects(noObjectsPath.c_str());
    EXPECT_EQ(listedObjects(), std::vector<std::string>{});

    struct Case {
        const char* what;
        const char* path;  // scenePath when "Load" is pressed
        std::string message;
    };
    const std::string longPath = "C:\\" + std::string(300, 'x') + ".3ds";
    const Case cases[] = {
        {"Load before any file", "", "Could not open file \"\""},
        {"Load with no item selected", noObjectsPath.c_str(),
         "Object \"\" not found in file \"" + noObjectsPath + "\""},
        {"Load from a file that is not a scene", notAScenePath.c_str(),
         "Could not open file \"" + notAScenePath + "\""},
        // The text is cut to 255 characters and its terminating zero.
        {"a path too long for the text", longPath.c_str(), ("Could not open file \"" + longPath).substr(0, 255)},
    };
    for (const Case& c : cases) {
        for (WORD id : {WORD(ID_FILE_LOAD), LoadButtonId}) {
            SCOPED_TRACE(std::string(c.what) + (id == LoadButtonId ? ", button" : ", menu"));
            std::snprintf(scenePath, sizeof scenePath, "%s", c.path);
            DialogWatcher watcher;
            command(id);
            const auto& seen = watcher.seen();
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].title, "Error");
            EXPECT_EQ(seen[0].text, c.message);
        }
    }

    // Listing a file that is not a scene keeps the list as it was.
    SendMessageA(objectList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Kept"));
    DialogWatcher watcher;
    listSceneObjects(notAScenePath.c_str());
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].text, "Could not open file \"" + notAScenePath + "\"");
    EXPECT_EQ(listedObjects(), std::vector<std::string>{"Kept"});
}

TEST(StartUpFailure, WithoutDirect3DStartUpTellsTheUserAndAsksToClose) {
    if (HMODULE d3d8 = LoadLibraryA("d3d8.dll")) {
        FreeLibrary(d3d8);
        GTEST_SKIP() << "d3d8.dll is there; this test runs with it switched off (WINEDLLOVERRIDES=d3d8=)";
    }
    // The fatal-error log goes to the current folder: a folder of the test's own.
    const auto folder = std::filesystem::temp_directory_path() / "ostrel_startup_failure_test";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.string().c_str()));
    ASSERT_NE(createViewerWindows(GetModuleHandleA(nullptr), false), nullptr);
    pumpMessages();
    {
        DialogWatcher watcher;
        EXPECT_FALSE(startUp());
        const auto& seen = watcher.seen();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].title, "Ostrel Fatal Error");
        EXPECT_EQ(seen[1].title, "Ostrel Initialization Exception");
        EXPECT_EQ(seen[1].text, "Could not initialize requested graphics mode");
    }
    EXPECT_EQ(renderDevice, nullptr);
    EXPECT_EQ(currentMesh, nullptr);
    MSG message;
    EXPECT_TRUE(PeekMessageA(&message, mainWindow, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    DestroyWindow(mainWindow);
    pumpMessages();
    SetCurrentDirectoryA(std::filesystem::temp_directory_path().string().c_str());
    std::filesystem::remove_all(folder);
}
