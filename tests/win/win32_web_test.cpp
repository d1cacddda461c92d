// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows program's address rules and page decoding, table by table, under wine.
#include "Check.h"
#include "PageCharset.h"
#include "WebAddress.h"

#include <optional>
#include <string>

using zrv::test::Checks;
using namespace zrv::win;

int main()
{
    Checks checks;
    // Each row gives an address, whether isAllowedUrl should accept it (fetch) and whether
    // isWebPage should accept it (page). The rows expect fetch for https and for plain http to
    // loopback only (localhost, [::1] or any 127.x.x.x host). Other plain http still counts as a
    // page. Userinfo, an empty host, port 0 or 65536, and non-web schemes fail both checks.
    struct Allowed
    {
        const wchar_t* url;
        bool fetch;
        bool page;
    };
    const Allowed addresses[] = {
        { L"https://www.zorvat.example/html/11.html", true, true },
        { L"HTTPS://web.zorvat.example:8443", true, true },
        { L"http://127.0.0.1:38127/html/gg_zrv_shutdown.html", true, true },
        { L"http://localhost/", true, true },
        { L"http://[::1]:80/", true, true },
        { L"http://127.1.2.3/", true, true },
        { L"http://www.zorvat.example/", false, true },
        { L"http://128.0.0.1/", false, true },
        { L"http://127.0.0.1.evil.example/", false, true },
        { L"http://user@127.0.0.1/", false, false },
        { L"https://:443/", false, false },
        { L"https://host:0/", false, false },
        { L"https://host:65536/", false, false },
        { L"file:///C:/Windows/win.ini", false, false },
        { L"javascript:alert(1)", false, false },
        { L"about:blank", false, false },
        { L"", false, false },
    };
    for (const Allowed& row : addresses) {
        // Copies each wchar_t into a char to build the check label, which reads correctly only for
        // ASCII, and every URL here is ASCII.
        const std::string name(row.url, row.url + std::wcslen(row.url));
        checks.equal("fetch " + name, isAllowedUrl(row.url), row.fetch);
        checks.equal("open " + name, isWebPage(row.url), row.page);
    }

    // A single address carrying a port, a query and a fragment, so that each parsed field can be
    // checked on its own.
    const std::optional<WebAddress> parsed = parseWebAddress(L"http://127.0.0.1:38127/html/a.html?x=1#top");
    checks.that("parsed", parsed.has_value());
    // The field checks are guarded, so a failed parse is reported only by the "parsed" check and
    // no empty optional is dereferenced.
    if (parsed) {
        checks.that("host", parsed->host == L"127.0.0.1");
        checks.equal("port", parsed->port, 38127);
        checks.that("path keeps the query, drops the fragment", parsed->path == L"/html/a.html?x=1");
        checks.that("plain http", !parsed->https);
    }
    // Expects an address with no path to parse and to be given "/" as its path.
    checks.that("path of a bare host", parseWebAddress(L"https://host")->path == L"/");

    // The rows expect an https page to redirect only to https, never down to http, not even to
    // loopback. A loopback http page may redirect to loopback on another port or to any https
    // host, but not to remote http.
    struct Redirect
    {
        const wchar_t* from;
        const wchar_t* to;
        bool allowed;
    };
    const Redirect redirects[] = {
        { L"https://a.example/", L"https://b.example/", true },
        { L"https://a.example/", L"http://b.example/", false },
        { L"https://a.example/", L"http://127.0.0.1/", false },
        { L"http://127.0.0.1/", L"http://localhost:8080/", true },
        { L"http://127.0.0.1/", L"https://b.example/", true },
        { L"http://127.0.0.1/", L"http://b.example/", false },
    };
    for (const Redirect& row : redirects) {
        checks.equal("redirect " + std::string(row.from, row.from + std::wcslen(row.from)) + " to "
                + std::string(row.to, row.to + std::wcslen(row.to)),
            isAllowedRedirect(row.from, row.to), row.allowed);
    }

    // "公告" in UTF-8 and in GBK.
    const std::string utf8 = "\xE5\x85\xAC\xE5\x91\x8A";
    const std::string gbk = "\xB9\xAB\xB8\xE6";
    // Each row holds the body bytes and the Content-Type header. It also holds the charset name
    // pageCharset should report, and the UTF-8 text decodePage should return, or nullopt when
    // decoding should fail.
    struct Page
    {
        const char* name;
        std::string body;
        std::string contentType;
        std::string charset;
        std::optional<std::string> text;
    };
    // The rows set the precedence: a byte order mark beats the header, the header beats a meta
    // tag, and a meta tag counts only when the header names no charset. GBK and gb2312 are
    // reported as GB18030, and UTF-8 is the default. For an unknown charset, the page decodes only
    // when its bytes are valid UTF-8. The UTF-16 body is built with an explicit length of 8
    // because its embedded NULs would end a C string.
    const Page pages[] = {
        { "UTF-8 said in the header", "<p>" + utf8, "text/html; charset=utf-8", "UTF-8", "<p>" + utf8 },
        { "UTF-8 said nowhere", "<p>" + utf8, "text/html", "UTF-8", "<p>" + utf8 },
        { "GBK in the header", "<p>" + gbk, "text/html; charset=GBK", "GB18030", "<p>" + utf8 },
        { "gb2312 in a quoted header", "<p>" + gbk, "text/html; charset=\"gb2312\"", "GB18030", "<p>" + utf8 },
        { "gb2312 in a meta tag", "<meta charset=\"gb2312\"><p>" + gbk, "text/html", "GB18030",
            "<meta charset=\"gb2312\"><p>" + utf8 },
        { "GBK in an http-equiv meta", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">" + gbk,
            "", "GB18030", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">" + utf8 },
        { "the header wins over the meta", "<meta charset=\"utf-8\">" + gbk, "text/html;charset=gbk", "GB18030",
            "<meta charset=\"utf-8\">" + utf8 },
        { "UTF-8 said, GBK sent", "<p>" + gbk, "text/html; charset=utf-8", "UTF-8", "<p>" + utf8 },
        { "a byte order mark", "\xEF\xBB\xBF<p>" + utf8, "text/html; charset=gbk", "UTF-8", "<p>" + utf8 },
        { "UTF-16 with its mark", std::string("\xFF\xFE<\0p\0>\0", 8), "", "UTF-16LE", "<p>" },
        { "an unknown charset, not UTF-8", "<p>\xFF\xFE\xFD", "text/html; charset=x-klingon", "x-klingon", std::nullopt },
        { "an unknown charset, but UTF-8", "<p>" + utf8, "text/html; charset=x-klingon", "x-klingon", "<p>" + utf8 },
    };
    for (const Page& row : pages) {
        checks.equal(std::string("charset: ") + row.name, pageCharset(row.body, row.contentType), row.charset);
        const std::optional<std::string> text = decodePage(row.body, row.contentType);
        // Presence is compared first, and the text is compared only when both sides have a value.
        checks.equal(std::string("decoded or not: ") + row.name, text.has_value(), row.text.has_value());
        if (text && row.text)
            checks.equal(std::string("text: ") + row.name, *text, *row.text);
    }
    // The program's exit status is whatever finish reports after all the checks.
    return checks.finish();
}
