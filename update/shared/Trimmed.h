// SPDX-License-Identifier: GPL-3.0-or-later
// The text without the XML white space (space, tab, CR, LF) at its ends, which an appcast's values and a
// signature file's base64 may carry around them.
#pragma once

#include <string_view>

namespace zrv::update::shared {

inline std::string_view trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace zrv::update::shared
