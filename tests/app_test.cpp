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
    // One buffer serves every title and item. GetMenuStringA cuts longer text to 63 characters and
    // a terminating zero.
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
                          {ID_FILE_LOAD_ALL, "Load All Objects", false},
                          {ID_FILE_EXIT, "E&xit", false}, {ID_VIEW_WIREFRAME, "Render as Wireframe", false},
                          {ID_VIEW_LIGHT_FOLLOWS, "&Light Follows Camera Rotation", false},
                          {ID_VIEW_ROTATE, "Rotate Object Constantly", true}, {ID_HELP_ABOUT, "&About", false},
                          {ID_FILE_SAVE_PICTURE, "Save Picture...", false}, {ID_VIEW_FIT, "Fit Object to View", false},
                          {ID_VIEW_RESET, "Reset View", false}, {ID_VIEW_FIT_ON_LOAD, "Fit Object on Load", true}};
    // The lookups go by command on the menu bar itself, which also searches the submenus, so this
    // loop does not depend on where an item sits.
    for (const Item& item : items) {
        // A result of 0 means that no text was copied. Stopping here keeps the next line from
        // comparing text left by the previous item, and keeps GetMenuState from returning -1,
        // whose set bits would read as a check mark.
        ASSERT_GT(GetMenuStringA(menu, item.id, text, sizeof text, MF_BYCOMMAND), 0) << item.id;
        EXPECT_STREQ(text, item.text);
        EXPECT_EQ((GetMenuState(menu, item.id, MF_BYCOMMAND) & MF_CHECKED) != 0, item.checked) << item.text;
    }
    // "Load All Objects" follows "Load Selected Object"; the separator sits between
    // "Save Picture..." and "Exit".
    const HMENU file = GetSubMenu(menu, 0);
    // The separator counts as an item: Open, Load Selected, Load All, Save Picture, separator and
    // Exit make six, with the separator at position 4.
    EXPECT_EQ(GetMenuItemCount(file), 6);
    EXPECT_EQ(GetMenuItemID(file, 2), UINT(ID_FILE_LOAD_ALL));
    EXPECT_TRUE(GetMenuState(file, 4, MF_BYPOSITION) & MF_SEPARATOR);
    DestroyMenu(menu);

    // The icon's own images, read from the resource: LoadImage with a size scales
    // whatever image it finds, so it cannot tell whether an image of that size is there.
    const HRSRC groupInfo = FindResourceA(instance, MAKEINTRESOURCEA(IDI_OSTREL), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    ASSERT_NE(groupInfo, nullptr);
    auto* group = static_cast<BYTE*>(LockResource(LoadResource(instance, groupInfo)));
    ASSERT_NE(group, nullptr);
#pragma pack(push, 2)
    // One directory entry as stored in the resource, 14 bytes long. With default packing the DWORD
    // would pad the struct to 16 bytes, and entries[1] would be read two bytes too far on.
    struct GroupEntry {
        BYTE width, height, colorCount, reserved;
        WORD planes, bitCount;
        DWORD bytes;
        WORD id;
    };
#pragma pack(pop)
    // The directory starts with three WORDs, the last of which is the image count; the entries
    // follow at byte 6.
    const WORD count = *reinterpret_cast<const WORD*>(group + 4);
    ASSERT_EQ(count, 2);
    const auto* entries = reinterpret_cast<const GroupEntry*>(group + 6);
    for (int size : {32, 16}) {
        SCOPED_TRACE(size);
        // The lookup returns the closest image, not necessarily one of this size, so the header it
        // leads to is checked for its true dimensions below.
        const int id = LookupIconIdFromDirectoryEx(group, TRUE, size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(id, 0);
        const HRSRC imageInfo = FindResourceA(instance, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3));  // RT_ICON
        ASSERT_NE(imageInfo, nullptr);
        const auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(instance, imageInfo)));
        ASSERT_NE(header, nullptr);
        // Exactly this size, 16 colours (4 bits a pixel, a palette of 16), the colour
        // bitmap and the mask stacked.
        EXPECT_EQ(header->biWidth, size);
        EXPECT_EQ(header->biHeight, 2 * size);
        EXPECT_EQ(header->biBitCount, 4);
        EXPECT_EQ(header->biClrUsed, 16u);
        const GroupEntry* entry = nullptr;
        for (WORD i = 0; i < count; ++i)
            if (entries[i].id == id) entry = &entries[i];
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->width, size);
        EXPECT_EQ(entry->colorCount, 16);
        EXPECT_EQ(entry->bitCount, 4);
        // A picture, not a blank: several palette colours, and opaque and see-through
        // pixels in the mask.
        const BYTE* pixels = reinterpret_cast<const BYTE*>(header) + header->biSize + 16 * sizeof(RGBQUAD);
        // Rows are padded to whole 32-bit units. At size 32 a colour row takes 16 bytes and a mask
        // row 4; at size 16 they take 8 and 4, the mask's 2 bytes being padded.
        const int xorStride = (size * 4 + 31) / 32 * 4, andStride = (size + 31) / 32 * 4;
        bool used[16] = {};
        int opaque = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Each byte holds two pixels, the left one in the high four bits.
                const BYTE pair = pixels[y * xorStride + x / 2];
                used[x % 2 == 0 ? pair >> 4 : pair & 0x0F] = true;
                // The mask starts after all the colour rows, with the leftmost pixel in the
                // highest bit. A clear bit means opaque, so each one adds 1.
                opaque += (pixels[size * xorStride + y * andStride + x / 8] & (0x80 >> (x % 8))) == 0;
            }
        int colours = 0;
        for (bool u : used) colours += u;
        EXPECT_GE(colours, 6);
        // At size 32 this asks for more than 256 opaque pixels out of 1024, and the next check for
        // at least one see-through pixel.
        EXPECT_GT(opaque, size * size / 4);
        EXPECT_LT(opaque, size * size);
    }

    // LR_CREATEDIBSECTION keeps the bitmap's own colour format. Without it the bitmap would be
    // converted to suit the display, and the 24-bit check would depend on the screen.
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
    // At least 1000 ticks a second keeps the whole-number ticksPerMillisecond below from becoming
    // zero.
    ASSERT_GE(timer.frequency, 1000);
    timer.start();
    EXPECT_EQ(timer.currentCount, 0);
    Sleep(120);
    const std::uint32_t elapsed = timer.elapsedMilliseconds();
    // The bounds are loose on purpose: Sleep may be off by a timer tick, and a busy machine may
    // wake the test late.
    EXPECT_GE(elapsed, 100u);
    EXPECT_LT(elapsed, 2000u);
    EXPECT_NE(timer.currentCount, 0);

    // 2^32 + 5 ms after the start the count starts again from about 5.
    const std::int64_t ticksPerMillisecond = timer.frequency / 1000;
    timer.start();
    // Moving the start back stands in for a wait of almost 50 days. At 10,000,000 ticks a second,
    // one millisecond is 10,000 ticks; the low 32 bits of 2^32 + 5 are 5.
    timer.startCount -= ((std::int64_t(1) << 32) + 5) * ticksPerMillisecond;
    const std::uint32_t wrapped = timer.elapsedMilliseconds();
    EXPECT_GE(wrapped, 5u);
    EXPECT_LT(wrapped, 1000u);
}
