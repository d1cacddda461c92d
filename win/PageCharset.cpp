// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageCharset.h"

#include "Text.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace zrv::win {

namespace {

constexpr UINT Gb18030CodePage = 54936;

std::string lower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool isGbkFamily(const std::string& label)
{
    static const std::array<const char*, 13> family { "gbk", "x-gbk", "gb2312", "gb_2312", "gb_2312-80",
        "chinese", "csgb2312", "csiso58gb231280", "iso-ir-58", "cp936", "ms936", "windows-936", "gb18030" };
    return std::find(family.begin(), family.end(), label) != family.end();
}

// The label after "charset=", without quotes, up to ';', a quote or the end; GBK's family as GB18030.
std::string labelAfterCharset(std::string_view text)
{
    const std::string lowered = lower(text);
    const std::size_t at = lowered.find("charset");
    if (at == std::string::npos)
        return {};
    std::size_t i = at + 7;
    while (i < lowered.size() && (lowered[i] == ' ' || lowered[i] == '\t'))
        ++i;
    if (i >= lowered.size() || lowered[i] != '=')
        return {};
    ++i;
    while (i < lowered.size() && (lowered[i] == ' ' || lowered[i] == '"' || lowered[i] == '\''))
        ++i;
    const std::size_t end = lowered.find_first_of(" ;\"'/>\t\r\n", i);
    std::string label = lowered.substr(i, end == std::string::npos ? std::string::npos : end - i);
    if (isGbkFamily(label))
        return "GB18030";
    if (label == "utf-8" || label == "utf8")
        return "UTF-8";
    return label;
}

// A charset named by a <meta> tag in the first 1024 bytes, as browsers look for it.
std::string metaCharset(std::string_view body)
{
    const std::string head = lower(body.substr(0, 1024));
    for (std::size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
        const std::size_t end = head.find('>', at);
        const std::string label = labelAfterCharset(std::string_view(head).substr(at, end == std::string::npos ? end : end - at));
        if (!label.empty())
            return label;
    }
    return {};
}

std::optional<std::wstring> decodeStrictly(std::string_view body, UINT codePage, DWORD flags)
{
    if (body.empty())
        return std::wstring();
    const int size = ::MultiByteToWideChar(codePage, flags, body.data(), static_cast<int>(body.size()), nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(codePage, flags, body.data(), static_cast<int>(body.size()), text.data(), size);
    return text;
}

std::optional<std::string> fromGb18030(std::string_view body)
{
    std::optional<std::wstring> text = decodeStrictly(body, Gb18030CodePage, 0);
    // Where the system has no GB18030 tables, GBK itself reads every page of the family but a few rare ones.
    if (!text)
        text = decodeStrictly(body, 936, 0);
    return text ? std::optional(narrow(*text)) : std::nullopt;
}

std::optional<std::string> fromUtf16(std::string_view body, bool bigEndian)
{
    std::wstring text;
    for (std::size_t i = 0; i + 1 < body.size(); i += 2) {
        const auto first = static_cast<unsigned char>(body[i]);
        const auto second = static_cast<unsigned char>(body[i + 1]);
        text.push_back(static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
    }
    return narrow(text);
}

} // namespace

std::string pageCharset(std::string_view body, std::string_view contentType)
{
    if (body.substr(0, 3) == "\xEF\xBB\xBF")
        return "UTF-8";
    if (body.substr(0, 2) == "\xFF\xFE")
        return "UTF-16LE";
    if (body.substr(0, 2) == "\xFE\xFF")
        return "UTF-16BE";
    if (std::string label = labelAfterCharset(contentType); !label.empty())
        return label;
    if (std::string label = metaCharset(body); !label.empty())
        return label;
    return "UTF-8";
}

std::optional<std::string> decodePage(std::string_view body, std::string_view contentType)
{
    const std::string charset = pageCharset(body, contentType);
    if (charset == "UTF-16LE" || charset == "UTF-16BE")
        return fromUtf16(body.substr(2), charset == "UTF-16BE");
    if (charset == "GB18030")
        return fromGb18030(body);
    static const std::array<std::pair<const char*, UINT>, 6> others { { { "iso-8859-1", 1252 },
        { "windows-1252", 1252 }, { "us-ascii", 1252 }, { "latin1", 1252 }, { "big5", 950 }, { "shift_jis", 932 } } };
    for (const auto& [label, codePage] : others) {
        if (charset != label)
            continue;
        const std::optional<std::wstring> text = decodeStrictly(body, codePage, 0);
        return text ? std::optional(narrow(*text)) : std::nullopt;
    }
    if (body.substr(0, 3) == "\xEF\xBB\xBF")
        body.remove_prefix(3);
    // UTF-8, said or not (or a label not known here): UTF-8 when the bytes are, else GBK for a page that said
    // UTF-8 by mistake; a page in an unknown charset that is not UTF-8 would only show garbage.
    if (decodeStrictly(body, CP_UTF8, MB_ERR_INVALID_CHARS))
        return std::string(body);
    if (charset != "UTF-8")
        return std::nullopt;
    return fromGb18030(body);
}

} // namespace zrv::win
