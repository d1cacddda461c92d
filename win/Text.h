// SPDX-License-Identifier: GPL-3.0-or-later
// Between the UTF-8 of the shared parts and the UTF-16 of Windows.
#pragma once

#include <string>
#include <string_view>

namespace zrv::win {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view text);

} // namespace zrv::win
