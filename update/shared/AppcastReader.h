// SPDX-License-Identifier: GPL-3.0-or-later
// The update information, an appcast (the RSS form of the Sparkle and WinSparkle updaters, see update/Appcast.h
// and the README), read with libxml2 and the standard library alone, for the Windows program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zrv::update::shared {

inline constexpr std::size_t MaxAppcastBytes = 64 * 1024;
inline constexpr std::uint64_t MaxDownloadBytes = 64 * 1024 * 1024;

struct AppcastItem
{
    std::string version;
    std::string message; // UTF-8, plain text
    std::string url;
    std::uint64_t length = 0;
    std::string signature; // the Ed25519 signature of the file, decoded
};

// The items offered for platform (a sparkle:os name such as "windows-x86_64"). Items for other platforms, and
// items without a usable version number, absolute http(s) address, length (1 to MaxDownloadBytes) or
// signature, are left out. Nothing when the text is not a well-formed RSS document of at most MaxAppcastBytes.
std::optional<std::vector<AppcastItem>> readAppcast(std::string_view xml, std::string_view platform);

// The item with the highest version number strictly above current, if any.
std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items, std::string_view current);
// The same over the version numbers alone: the index of the newest one above current.
std::optional<std::size_t> newestVersion(const std::vector<std::string_view>& versions, std::string_view current);

} // namespace zrv::update::shared
