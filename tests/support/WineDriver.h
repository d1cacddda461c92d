// SPDX-License-Identifier: GPL-3.0-or-later
// What the Windows test drivers share, which watch the real program from outside under wine: texts in UTF-8
// for the report, polling with a limit, the user's known folders, whole files, and a process's window.
#pragma once

#include <windows.h>

#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

inline std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

// Polls until the condition holds, at most timeoutMs.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        ::Sleep(20);
    }
    return true;
}

inline std::wstring knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::wstring result;
    if (::SHGetKnownFolderPath(id, 0, nullptr, &path) == S_OK)
        result = path;
    ::CoTaskMemFree(path);
    return result;
}

inline std::string contents(const std::wstring& path)
{
    std::string bytes;
    if (std::FILE* file = ::_wfopen(path.c_str(), L"rb")) {
        char chunk[65536];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            bytes.append(chunk, got);
        std::fclose(file);
    }
    return bytes;
}

inline void writeFile(const std::wstring& path, const std::string& bytes)
{
    if (std::FILE* file = ::_wfopen(path.c_str(), L"wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

// The first top-level window of that class that belongs to the process, shown or not.
inline HWND findWindowOf(const wchar_t* windowClass, DWORD processId)
{
    HWND window = nullptr;
    while ((window = ::FindWindowExW(nullptr, window, windowClass, nullptr))) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == processId)
            return window;
    }
    return nullptr;
}
