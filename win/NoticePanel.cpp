// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoticePanel.h"

#include "PageCharset.h"
#include "PageDownload.h"
#include "Text.h"
#include "WebAddress.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace zrv::win {

namespace {

// The text's height in twips at HTML's font sizes 1 to 7, the normal size 3 being the panel's own 11 pixels.
constexpr std::array<LONG, 8> Twips { 165, 105, 135, 165, 187, 247, 330, 495 };

// The deadline of the notice's download. A test may shorten it (never lengthen it) through
// ZRV_NOTICE_DEADLINE_MS, so that a stalled server is seen to end within the test's time.
std::chrono::milliseconds noticeDeadline()
{
    wchar_t value[16];
    const DWORD length = ::GetEnvironmentVariableW(L"ZRV_NOTICE_DEADLINE_MS", value, 16);
    if (length > 0 && length < 16) {
        const long long ms = std::wcstoll(value, nullptr, 10);
        if (ms > 0 && ms < PageDownload::Deadline.count())
            return std::chrono::milliseconds(ms);
    }
    return PageDownload::Deadline;
}

} // namespace

NoticePanel::NoticePanel(Inbox inbox)
    : m_inbox(std::move(inbox))
{
}

void NoticePanel::create(HWND parent, int id, RECT place)
{
    ::LoadLibraryW(L"msftedit.dll");
    Control::create(parent, id, MSFTEDIT_CLASS,
        WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, L"", place);
    // The page's own links are runs marked as links; detected addresses in its text would be links the
    // sanitizer never saw.
    ::SendMessageW(hwnd(), EM_AUTOURLDETECT, 0, 0);
    ::SendMessageW(hwnd(), EM_SETEVENTMASK, 0, ENM_LINK);
    ::SendMessageW(hwnd(), EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(::GetSysColor(COLOR_WINDOW)));
}

void NoticePanel::Navigate(const std::wstring& url)
{
    downloadPage(url, PageDownload::MaxBytes, noticeDeadline(), [inbox = m_inbox, this](PageDownload download) {
        // On the download's thread: decoding and parsing half a megabyte takes longer than the window may wait.
        auto page = std::make_shared<std::optional<std::vector<Paragraph>>>();
        if (download.outcome == PageDownload::Outcome::Done) {
            if (const std::optional<std::string> text = decodePage(download.bytes, download.contentType))
                *page = sanitizeHtml(*text, narrow(download.finalUrl));
        }
        inbox->post([this, page] {
            if (*page && !(*page)->empty())
                show(**page);
            else
                showUnavailable();
        });
    });
}

void NoticePanel::showUnavailable()
{
    m_links.clear();
    setText(unavailableText());
}

void NoticePanel::append(const std::wstring& text, const TextFormat& format)
{
    CHARRANGE end { -1, -1 };
    ::SendMessageW(hwnd(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
    CHARRANGE before {};
    ::SendMessageW(hwnd(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&before));

    CHARFORMAT2W look {};
    look.cbSize = sizeof look;
    look.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_SIZE | CFM_LINK;
    if (format.bold)
        look.dwEffects |= CFE_BOLD;
    if (format.italic)
        look.dwEffects |= CFE_ITALIC;
    if (format.underline)
        look.dwEffects |= CFE_UNDERLINE;
    if (format.colour)
        look.crTextColor = RGB(format.colour->red, format.colour->green, format.colour->blue);
    else
        look.dwEffects |= CFE_AUTOCOLOR;
    if (!format.link.empty())
        look.dwEffects |= CFE_LINK;
    look.yHeight = Twips[static_cast<std::size_t>(std::clamp(format.size, 0, 7))];
    ::SendMessageW(hwnd(), EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&look));
    ::SendMessageW(hwnd(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));

    if (!format.link.empty()) {
        CHARRANGE after {};
        ::SendMessageW(hwnd(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&after));
        m_links.push_back({ before.cpMin, after.cpMax, widen(format.link) });
    }
}

void NoticePanel::show(const std::vector<Paragraph>& page)
{
    m_links.clear();
    setText(L"");
    ::SendMessageW(hwnd(), WM_SETREDRAW, FALSE, 0);
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (i > 0)
            append(L"\r", {});
        for (const TextRun& run : page[i].runs) {
            // A line break within a paragraph: the rich edit's own soft break.
            std::wstring text = widen(run.text);
            std::replace(text.begin(), text.end(), L'\n', L'\v');
            append(text, run.format);
        }
    }
    CHARRANGE start { 0, 0 };
    ::SendMessageW(hwnd(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&start));
    ::SendMessageW(hwnd(), WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(hwnd(), nullptr, TRUE);
}

LRESULT NoticePanel::notified(const NMHDR* header)
{
    if (header->code != EN_LINK)
        return 0;
    const auto* link = reinterpret_cast<const ENLINK*>(header);
    if (link->msg != WM_LBUTTONUP)
        return 0;
    for (const Link& each : m_links) {
        if (link->chrg.cpMin >= each.first && link->chrg.cpMin < each.end) {
            // Only web pages; a link that leads nowhere safe ("about:blank") does nothing.
            if (isWebPage(each.url) && m_open)
                m_open(each.url);
            return 1;
        }
    }
    return 0;
}

} // namespace zrv::win
