// SPDX-License-Identifier: GPL-3.0-or-later
// The maker's sites and the update key, fixed when the program is built (see the README), as the Windows
// program uses them: the same build settings as the Qt program's, in a unit of their own (MakerSite.cpp.in).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace zrv::win::maker {

std::wstring homeUrl(std::wstring_view path);
std::wstring webUrl(std::wstring_view path);
std::wstring updateUrl(std::wstring_view path);
// The base64 of the Ed25519 public key that updates are signed with; empty: the update check is off.
std::string updatePublicKey();
// A new version's download must bring 4 KiB/s on average over every window of this length after the first.
std::chrono::milliseconds updateRateWindow();

} // namespace zrv::win::maker
