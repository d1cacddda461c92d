// SPDX-License-Identifier: GPL-3.0-or-later
#include "VersionNumber.h"

#include <algorithm>
#include <vector>

namespace zrv::update::shared {

namespace {

std::vector<std::string_view> partsOf(std::string_view text)
{
    std::vector<std::string_view> parts;
    // Splits at every dot and keeps empty pieces: "1..2" gives {"1","","2"} and "" gives {""}.
    // isVersionNumber then turns those down.
    for (std::size_t start = 0;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

// Compared as digit strings, so that no number is too long to compare.
std::strong_ordering compareParts(std::string_view left, std::string_view right)
{
    // Leading zeros are stripped, so "007" equals "7" and "0" becomes empty, matching a stripped
    // "00".
    while (left.starts_with('0'))
        left.remove_prefix(1);
    while (right.starts_with('0'))
        right.remove_prefix(1);
    // With no leading zeros the longer digit string is the larger number, and equal lengths
    // compare by character. Example: "6" against "52" has size 1 < 2, so 1.6 < 1.52.
    if (left.size() != right.size())
        return left.size() <=> right.size();
    return left.compare(right) <=> 0;
}

} // namespace

bool isVersionNumber(std::string_view text)
{
    if (text.empty())
        return false;
    for (const std::string_view part : partsOf(text)) {
        // Every part must be non-empty and ASCII digits only: "1.52" passes, while "1.", "v1" and
        // "1.-2" fail.
        if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
    }
    return true;
}

std::optional<std::strong_ordering> compareVersions(std::string_view left, std::string_view right)
{
    if (!isVersionNumber(left) || !isVersionNumber(right))
        return std::nullopt;
    const std::vector<std::string_view> leftParts = partsOf(left);
    const std::vector<std::string_view> rightParts = partsOf(right);
    for (std::size_t i = 0; i < std::max(leftParts.size(), rightParts.size()); ++i) {
        // The shorter side is padded with "0". Example: "1.52" against "1.52.1" compares "0" with
        // "1" in the third part, so the result is less.
        const std::string_view a = i < leftParts.size() ? leftParts[i] : "0";
        const std::string_view b = i < rightParts.size() ? rightParts[i] : "0";
        if (const std::strong_ordering order = compareParts(a, b); order != 0)
            return order;
    }
    return std::strong_ordering::equal;
}

} // namespace zrv::update::shared
