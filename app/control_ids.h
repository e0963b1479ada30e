// The ids of the main window's controls, which their commands carry.
#pragma once

#include <windows.h>

constexpr WORD OpenButtonId = 0xBEEF;
constexpr WORD LoadButtonId = 0x7A69;
constexpr WORD AboutButtonId = 0xBED;
constexpr WORD RotateBoxId = 0xDEAD;
constexpr WORD LightBoxId = 0xF00D;
constexpr WORD WireframeBoxId = 0xBAD;
