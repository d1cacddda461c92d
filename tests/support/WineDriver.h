// SPDX-License-Identifier: GPL-3.0-or-later
// What the Windows test drivers share, which watch the real program from outside under wine: texts in UTF-8
// for the report, polling with a limit, and the user's known folders.
#pragma once

#include <windows.h>

#include <shlobj.h>

#include <chrono>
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
