// SPDX-License-Identifier: GPL-3.0-or-later
#include "Text.h"

#include <windows.h>

namespace zrv::win {

std::wstring widen(std::string_view utf8)
{
    // Empty input returns early, since a conversion of zero length fails.
    if (utf8.empty())
        return {};
    // The first call, without a buffer, gives the size in UTF-16 units; the second fills a string
    // of exactly that size.
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
    return text;
}

std::string narrow(std::wstring_view text)
{
    if (text.empty())
        return {};
    // The same two calls as widen(): first for the UTF-8 byte count, then to fill the string.
    const int size = ::WideCharToMultiByte(
        CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(
        CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

} // namespace zrv::win
