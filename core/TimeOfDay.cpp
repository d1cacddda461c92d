// SPDX-License-Identifier: GPL-3.0-or-later
#include "TimeOfDay.h"

namespace zrv {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Exactly two digits at `at`.
std::optional<int> twoDigits(std::string_view text, std::size_t at)
{
    if (at + 2 > text.size() || !isDigit(text[at]) || !isDigit(text[at + 1]))
        return std::nullopt;
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

} // namespace

std::optional<std::int64_t> parseTimeOfDay(std::string_view text)
{
    // None is longer than "23:59:59", however long a caller's text.
    if (text.size() > 8)
        return std::nullopt;
    // The hour has one or two digits; then ":MM" and perhaps ":SS", and the text ends there (not even a line
    // end may follow).
    std::size_t at = 0;
    int hours = 0;
    while (at < text.size() && at < 2 && isDigit(text[at]))
        hours = hours * 10 + (text[at++] - '0');
    if (at == 0 || at >= text.size() || text[at] != ':')
        return std::nullopt;
    const std::optional<int> minutes = twoDigits(text, at + 1);
    if (!minutes)
        return std::nullopt;
    at += 3;
    int seconds = 0;
    if (at < text.size()) {
        const std::optional<int> given = text[at] == ':' ? twoDigits(text, at + 1) : std::nullopt;
        if (!given || at + 3 != text.size())
            return std::nullopt;
        seconds = *given;
    }
    if (hours > 23 || *minutes > 59 || seconds > 59)
        return std::nullopt;
    return (hours * 3600LL + *minutes * 60LL + seconds) * 1000;
}

} // namespace zrv
