// Captures what the program writes to the debug output, for tests that check it.
#pragma once

#include <windows.h>

#include <string>

// What the program writes with OutputDebugStringA, which raises a debug-print
// exception that a vectored handler sees before anyone else.
class DebugOutput {
public:
    DebugOutput() {
        text().clear();
        handler_ = AddVectoredExceptionHandler(1, capture);
    }
    ~DebugOutput() { RemoveVectoredExceptionHandler(handler_); }
    static std::string& text() {
        static std::string captured;
        return captured;
    }

private:
    static LONG CALLBACK capture(EXCEPTION_POINTERS* exception) {
        const EXCEPTION_RECORD* record = exception->ExceptionRecord;
        if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2)
            text() += reinterpret_cast<const char*>(record->ExceptionInformation[1]);
        return EXCEPTION_CONTINUE_SEARCH;
    }
    void* handler_;
};
