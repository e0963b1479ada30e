// The program's resources as the window code loads them, and the frame timer.
#include <gtest/gtest.h>

#include <windows.h>

#include "app/timer.h"
#include "resources/resource_ids.h"

TEST(Resources, MenuIconAndLogo) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    const HMENU menu = LoadMenuA(instance, MAKEINTRESOURCEA(IDR_MAINMENU));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 3);
    char text[64];
    const char* titles[] = {"&File", "&View", "&Help"};
    for (int i = 0; i < 3; ++i) {
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, titles[i]);
    }
    struct Item {
        UINT id;
        const char* text;
        bool checked;
    };
    const Item items[] = {{ID_FILE_OPEN, "&Open Scene File ...", false}, {ID_FILE_LOAD, "&Load Selected Object", false},
                          {ID_FILE_EXIT, "E&xit", false}, {ID_VIEW_WIREFRAME, "Render as Wireframe", false},
                          {ID_VIEW_LIGHT_FOLLOWS, "&Light Follows Camera Rotation", false},
                          {ID_VIEW_ROTATE, "Rotate Object Constantly", true}, {ID_HELP_ABOUT, "&About", false}};
    for (const Item& item : items) {
        ASSERT_GT(GetMenuStringA(menu, item.id, text, sizeof text, MF_BYCOMMAND), 0) << item.id;
        EXPECT_STREQ(text, item.text);
        EXPECT_EQ((GetMenuState(menu, item.id, MF_BYCOMMAND) & MF_CHECKED) != 0, item.checked) << item.text;
    }
    // The separator sits between "Load Selected Object" and "Exit".
    const HMENU file = GetSubMenu(menu, 0);
    EXPECT_EQ(GetMenuItemCount(file), 4);
    EXPECT_TRUE(GetMenuState(file, 2, MF_BYPOSITION) & MF_SEPARATOR);
    DestroyMenu(menu);

    for (int size : {32, 16}) {
        const HICON icon = static_cast<HICON>(
            LoadImageA(instance, MAKEINTRESOURCEA(IDI_OSTREL), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP mask{};
        GetObjectA(info.hbmMask, sizeof mask, &mask);
        EXPECT_EQ(mask.bmWidth, size);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }

    const HBITMAP logo =
        static_cast<HBITMAP>(LoadImageA(instance, MAKEINTRESOURCEA(IDB_LOGO), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(logo, nullptr);
    BITMAP bitmap{};
    GetObjectA(logo, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 118);
    EXPECT_EQ(bitmap.bmHeight, 53);
    EXPECT_EQ(bitmap.bmBitsPixel, 24);
    DeleteObject(logo);
}

TEST(FrameTimer, CountsMillisecondsAndWrapsAfter32Bits) {
    OstrelTimer timer;
    ASSERT_GE(timer.frequency, 1000);
    timer.start();
    EXPECT_EQ(timer.currentCount, 0);
    Sleep(120);
    const std::uint32_t elapsed = timer.elapsedMilliseconds();
    EXPECT_GE(elapsed, 100u);
    EXPECT_LT(elapsed, 2000u);
    EXPECT_NE(timer.currentCount, 0);

    // 2^32 + 5 ms after the start the count starts again from about 5.
    const std::int64_t ticksPerMillisecond = timer.frequency / 1000;
    timer.start();
    timer.startCount -= ((std::int64_t(1) << 32) + 5) * ticksPerMillisecond;
    const std::uint32_t wrapped = timer.elapsedMilliseconds();
    EXPECT_GE(wrapped, 5u);
    EXPECT_LT(wrapped, 1000u);
}
