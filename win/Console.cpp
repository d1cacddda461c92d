// SPDX-License-Identifier: GPL-3.0-or-later
#include "Console.h"

#include "Text.h"

#include <windows.h>

#include <string>

namespace zrv::win {

namespace {

bool writeBytes(HANDLE handle, const std::string& bytes)
{
    DWORD written = 0;
    return ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)
        && written == bytes.size();
}

// A window program gets no console of its own; it borrows the one of the command prompt that started it.
HANDLE parentConsole()
{
    static const HANDLE console = [] {
        if (!::AttachConsole(ATTACH_PARENT_PROCESS)
            && ::GetLastError() != ERROR_ACCESS_DENIED) // denied: one is attached
            return INVALID_HANDLE_VALUE;
        return ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
            nullptr, OPEN_EXISTING, 0, nullptr);
    }();
    return console;
}

void write(DWORD stream, std::wstring_view text)
{
    if (text.empty())
        return;
    const HANDLE handle = ::GetStdHandle(stream);
    const DWORD type = handle && handle != INVALID_HANDLE_VALUE ? ::GetFileType(handle) : FILE_TYPE_UNKNOWN;
    if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) {
        writeBytes(handle, narrow(text));
        return;
    }
    const HANDLE console = type == FILE_TYPE_CHAR ? handle : parentConsole();
    if (console == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    // A character device that is not a console (NUL, a serial port) takes bytes.
    if (!::WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
        writeBytes(console, narrow(text));
}

} // namespace

void writeOutput(std::wstring_view text)
{
    write(STD_OUTPUT_HANDLE, text);
}

void writeError(std::wstring_view text)
{
    write(STD_ERROR_HANDLE, text);
}

} // namespace zrv::win
