// SPDX-License-Identifier: GPL-3.0-or-later
// Which web addresses the program opens and fetches, by the same rules as the Qt program (web/UrlPolicy):
// it fetches over https anywhere and plain http only on this machine's loopback, and hands the browser only
// web pages. Standard library only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zrv::win {

struct WebAddress
{
    bool https = false;
    std::wstring host; // as written, an IPv6 address without its brackets
    int port = 0; // the scheme's own when the address names none
    std::wstring path; // from the first "/" on (query included, fragment dropped); "/" when empty
};

// An absolute http or https address with a host (no user name in it); nothing for anything else.
std::optional<WebAddress> parseWebAddress(std::wstring_view url);

// "localhost", 127.0.0.0/8 or ::1.
bool isLoopbackHost(std::wstring_view host);

// May be fetched: https with a host, or http to loopback.
bool isAllowedUrl(std::wstring_view url);

// A redirect from `from` may be followed to `to` (absolute): to https, or to plain http only from loopback to
// loopback; a remote server must neither downgrade us nor point us at a service on the user's machine.
bool isAllowedRedirect(std::wstring_view from, std::wstring_view to);

// May be handed to the browser: an http or https address. A page must not make the shell open local files
// or other programs.
bool isWebPage(std::wstring_view url);

} // namespace zrv::win
