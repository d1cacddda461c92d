// SPDX-License-Identifier: GPL-3.0-or-later
// Version numbers as the update check compares them, with the standard library alone (the Windows program
// has no Qt): whole numbers joined by dots ("1", "1.52", "2.0.10").
#pragma once

#include <compare>
#include <optional>
#include <string_view>

namespace zrv::update::shared {

bool isVersionNumber(std::string_view text);

// Part by part, a missing part counting as 0: 1.52 == 1.52.0 < 1.52.1, and 1.6 < 1.52. Nothing when either
// side is not a version number.
std::optional<std::strong_ordering> compareVersions(std::string_view left, std::string_view right);

} // namespace zrv::update::shared
