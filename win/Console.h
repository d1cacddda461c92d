// SPDX-License-Identifier: GPL-3.0-or-later
// Output of a window program to where it was started from: the redirected handle (a pipe or a file, in
// UTF-8), or the console of the command prompt that started it. Without either, the text goes nowhere.
#pragma once

#include <string_view>

namespace zrv::win {

void writeOutput(std::wstring_view text);
void writeError(std::wstring_view text);

} // namespace zrv::win
