// SPDX-License-Identifier: GPL-3.0-or-later
#include "Translation.h"

#include "Text.h"

#include <windows.h>

#include <unordered_map>

namespace zrv::win {

namespace {

// Chinese until setLanguage() is called.
Language chosen = Language::Chinese;

const std::unordered_map<std::wstring_view, std::wstring_view>& english()
{
    // Built once, on first use, from the build-time table. For a Chinese text listed twice,
    // emplace keeps the first English.
    static const std::unordered_map<std::wstring_view, std::wstring_view> table = [] {
        std::unordered_map<std::wstring_view, std::wstring_view> made;
        for (std::size_t i = 0; i < englishTextCount; ++i)
            made.emplace(englishTexts[i].chinese, englishTexts[i].english);
        return made;
    }();
    return table;
}

} // namespace

Language userLanguage()
{
    // Only the primary language is compared, so any Chinese locale, of any region, gives Chinese.
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_CHINESE ? Language::Chinese
                                                                       : Language::English;
}

void setLanguage(Language language)
{
    chosen = language;
}

Language language()
{
    return chosen;
}

std::wstring tr(std::wstring_view chinese)
{
    if (chosen == Language::English) {
        // Only English looks up the table. A text missing from it falls back to the Chinese.
        if (const auto found = english().find(chinese); found != english().end())
            return std::wstring(found->second);
    }
    return std::wstring(chinese);
}

std::wstring tr(const char* chinese)
{
    // Converted from UTF-8 so the key matches the wide Chinese in the table.
    return tr(widen(chinese));
}

std::wstring arg(std::wstring_view text, std::initializer_list<std::wstring_view> values)
{
    std::wstring result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only %1 to %9, one digit. A "%" without such a digit, or with no value for it, is copied
        // as it stands: arg("%1 and %3", {"a"}) gives "a and %3". Inserted values are not scanned
        // again.
        if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] >= L'1' && text[i + 1] <= L'9') {
            const auto index = static_cast<std::size_t>(text[i + 1] - L'1');
            if (index < values.size()) {
                result += *(values.begin() + index);
                ++i;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

} // namespace zrv::win
