// Runs with d3d8.dll unavailable: the device cannot even create its Direct3D object.
// A watcher thread plays the user and dismisses the box, so the test never hangs.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/render_support.h"

namespace {

struct BoxWatcher {
    std::atomic<bool> seen{false};
    std::string text;
    std::thread thread;

    BoxWatcher() {
        thread = std::thread([this] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (std::chrono::steady_clock::now() < deadline) {
                HWND box = FindWindowA("#32770", "Ostrel Fatal Error");
                if (box != nullptr && IsWindowVisible(box)) {
                    char buffer[512] = {};
                    GetDlgItemTextA(box, 0xFFFF, buffer, sizeof buffer);  // the message's static control
                    text = buffer;
                    seen = true;
                    PostMessageA(box, WM_COMMAND, IDOK, 0);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~BoxWatcher() {
        if (thread.joinable()) thread.join();
    }
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(FatalError, NoDirect3DMeansABoxALogRecordAndAClose) {
    const auto folder = std::filesystem::temp_directory_path() / "ostrel_fatal_error_test";
    std::filesystem::create_directories(folder);
    std::filesystem::remove(folder / "Ostrelerr.log");
    ASSERT_TRUE(SetCurrentDirectoryA(folder.string().c_str()));

    const std::string record = std::string("Ostrel Fatal Error\r\n") +
                               "Fatal Error, could not create main Direct3D 8 object\r\n" + std::string(49, '-') +
                               "\r\n";
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        TestWindow window;
        {
            BoxWatcher watcher;
            EXPECT_THROW(OstrelDevice(window.handle(), 640, 480, 32, 5, 2), OstrelInitException);
            watcher.thread.join();
            EXPECT_TRUE(watcher.seen);
            EXPECT_EQ(watcher.text, "Fatal Error, could not create main Direct3D 8 object");
        }
        // The render window was asked to close.
        MSG message;
        EXPECT_TRUE(PeekMessageA(&message, window.handle(), WM_CLOSE, WM_CLOSE, PM_REMOVE));
        // Each failure appends its record and keeps what was there.
        std::string expected;
        for (int i = 0; i < attempt; ++i) expected += record;
        EXPECT_EQ(readFile(folder / "Ostrelerr.log"), expected);
    }
    SetCurrentDirectoryA(std::filesystem::temp_directory_path().string().c_str());
    std::filesystem::remove_all(folder);
}
