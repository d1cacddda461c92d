// SPDX-License-Identifier: GPL-3.0-or-later
#include "WebAddress.h"

#include <cwctype>

namespace zrv::win {

namespace {

// Only the text is lowered, so the prefix must already be in lower case; a text shorter than the
// prefix never matches.
bool startsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::towlower(text[i]) != prefix[i])
            return false;
    }
    return true;
}

// Same length plus a case-blind prefix match means an exact case-blind match; `lower` must be in
// lower case.
bool equalsNoCase(std::wstring_view text, std::wstring_view lower)
{
    return text.size() == lower.size() && startsWithNoCase(text, lower);
}

// A decimal number of at most `digits` digits, nothing else.
std::optional<int> number(std::wstring_view text, std::size_t digits)
{
    // The digit cap keeps the value within int for the caps used here (5 and 3), and leading zeros
    // pass: "007" gives 7.
    if (text.empty() || text.size() > digits)
        return std::nullopt;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        value = value * 10 + (c - L'0');
    }
    return value;
}

} // namespace

std::optional<WebAddress> parseWebAddress(std::wstring_view url)
{
    WebAddress address;
    if (startsWithNoCase(url, L"https://")) {
        address.https = true;
        address.port = 443;
        url.remove_prefix(8);
    } else if (startsWithNoCase(url, L"http://")) {
        address.port = 80;
        url.remove_prefix(7);
    } else {
        return std::nullopt;
    }
    // The authority ends at the first "/", "?" or "#": "host:8080?x" gives authority "host:8080"
    // and rest "?x".
    const std::size_t end = url.find_first_of(L"/?#");
    std::wstring_view authority = url.substr(0, end);
    std::wstring_view rest = end == std::wstring_view::npos ? std::wstring_view() : url.substr(end);
    // Any "@" in the authority refuses the address, so a user name can never pass as the host.
    if (authority.find(L'@') != std::wstring_view::npos)
        return std::nullopt;
    std::wstring_view port;
    // A bracketed host takes what lies between the brackets, and only ":port" may follow:
    // "[::1]:8080" gives host "::1" and port "8080".
    if (!authority.empty() && authority.front() == L'[') {
        const std::size_t close = authority.find(L']');
        if (close == std::wstring_view::npos)
            return std::nullopt;
        address.host = authority.substr(1, close - 1);
        std::wstring_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != L':')
                return std::nullopt;
            port = after.substr(1);
        }
    } else {
        // The first colon splits host from port, so "a:b:c" gives port "b:c", which number()
        // refuses.
        const std::size_t colon = authority.find(L':');
        address.host = authority.substr(0, colon);
        if (colon != std::wstring_view::npos)
            port = authority.substr(colon + 1);
    }
    if (address.host.empty())
        return std::nullopt;
    // Spaces, control characters and DEL refuse the host; no other character is checked.
    for (wchar_t c : address.host) {
        if (c <= L' ' || c == 0x7f)
            return std::nullopt;
    }
    // An empty port, as in "host:", keeps the scheme's default; port 0 or anything above 65535
    // refuses the address.
    if (!port.empty()) {
        const std::optional<int> value = number(port, 5);
        if (!value || *value == 0 || *value > 65535)
            return std::nullopt;
        address.port = *value;
    }
    rest = rest.substr(0, rest.find(L'#'));
    // After the fragment is cut, "?q" becomes "/?q" and an empty rest becomes "/".
    address.path = rest.empty() || rest.front() != L'/' ? L"/" + std::wstring(rest) : std::wstring(rest);
    return address;
}

// "::1" matches only as written, so other spellings of it are not loopback.
bool isLoopbackHost(std::wstring_view host)
{
    if (equalsNoCase(host, L"localhost") || host == L"::1")
        return true;
    // A dotted IPv4 address in 127.0.0.0/8.
    int parts = 0;
    std::size_t start = 0;
    // Each dotted part must be one to three digits no greater than 255, and the first part must be
    // 127; exactly four parts are needed, so "127.1" fails, and "127.0.0.1." fails on its empty
    // last part.
    while (start <= host.size()) {
        const std::size_t dot = host.find(L'.', start);
        const std::wstring_view part = host.substr(start, dot == std::wstring_view::npos ? dot : dot - start);
        const std::optional<int> value = number(part, 3);
        if (!value || *value > 255 || (parts == 0 && *value != 127))
            return false;
        ++parts;
        if (dot == std::wstring_view::npos)
            break;
        start = dot + 1;
    }
    return parts == 4;
}

bool isAllowedUrl(std::wstring_view url)
{
    const std::optional<WebAddress> address = parseWebAddress(url);
    return address && (address->https || isLoopbackHost(address->host));
}

bool isAllowedRedirect(std::wstring_view from, std::wstring_view to)
{
    const std::optional<WebAddress> source = parseWebAddress(from);
    const std::optional<WebAddress> target = parseWebAddress(to);
    if (!source || !target || !isAllowedUrl(to))
        return false;
    // The target must pass on its own and must also be https unless the source is loopback, so a
    // remote https page cannot redirect to http on loopback.
    return target->https || isLoopbackHost(source->host);
}

bool isWebPage(std::wstring_view url)
{
    // Any host and plain http pass here; only the scheme and the form are checked.
    return parseWebAddress(url).has_value();
}

} // namespace zrv::win
