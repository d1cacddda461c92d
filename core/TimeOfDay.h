// SPDX-License-Identifier: GPL-3.0-or-later
// A time of day as the command line and the running instance take it: "H:MM", "HH:MM" or "HH:MM:SS" on a
// 24-hour clock, the whole text and nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zrv {

// Milliseconds since midnight; nothing for any other text. ASCII digits only, as the text may come from
// another program.
std::optional<std::int64_t> parseTimeOfDay(std::string_view text);

} // namespace zrv
