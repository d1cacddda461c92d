// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests, which watch the real program from outside, cannot see on a wine desktop (a balloon's text,
// the power settings asked for): when the environment variable names a file, each line is appended to it,
// in UTF-8. Nothing is written otherwise.
#pragma once

#include <string_view>

namespace zrv::win {

void appendTestRecord(const wchar_t* variable, std::wstring_view line);

} // namespace zrv::win
