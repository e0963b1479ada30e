// The window probe's records that both of its halves write: escaped texts, and the
// menu with its marks (written from inside the viewer's process where the platform
// keeps a menu private to the process that made it).
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace probe {

// Backslash, tab, CR, LF and other control bytes as \\, \t, \r, \n and \xNN, so that
// a text stays on its line and reads back exactly.
inline std::string escaped(const char* text, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

// One "menu STATE PATH" record an item, depth first; false when the menu cannot be
// read from this process.
inline bool printMenu(FILE* out, HMENU menu, const std::string& path = "") {
    int count = GetMenuItemCount(menu);
    if (count < 0) return false;
    for (int i = 0; i < count; ++i) {
        UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        HMENU sub = GetSubMenu(menu, i);
        // For a popup the high byte is the count of its items, not flags: nine items
        // would read as MF_SEPARATOR.
        if (sub) state &= 0xFF;
        char text[256] = "";
        int length = GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        std::string item = path + escaped(text, length > 0 ? static_cast<size_t>(length) : 0);
        std::string flags;
        auto add = [&flags](const char* flag) { flags += flags.empty() ? flag : std::string(",") + flag; };
        if (state & MF_SEPARATOR) add("separator");
        if (sub) add("popup");
        if (state & MF_CHECKED) add("checked");
        // A separator is greyed on some systems and not on others; it says nothing.
        if (!(state & MF_SEPARATOR)) {
            if (state & MF_GRAYED) add("grayed");
            else if (state & MF_DISABLED) add("disabled");
        }
        std::fprintf(out, "menu\t%s\t%s\n", flags.empty() ? "-" : flags.c_str(), item.c_str());
        if (sub && !printMenu(out, sub, item + " > ")) return false;
    }
    return true;
}

}  // namespace probe
