// SPDX-License-Identifier: GPL-3.0-or-later
// The maker's sites, fixed when the program is built (see the README), as the Windows program uses them:
// the same build settings as the Qt program's, in a unit of their own (MakerSite.cpp.in).
#pragma once

#include <string>
#include <string_view>

namespace zrv::win::maker {

std::wstring homeUrl(std::wstring_view path);
std::wstring webUrl(std::wstring_view path);

} // namespace zrv::win::maker
