// SPDX-License-Identifier: GPL-3.0-or-later
// Opens a web page in the user's browser, a new window or tab each time. The shell may take its time
// (starting the browser, DDE with an old one): it runs on a helper thread, and a page that cannot be opened
// is reported in a box.
#pragma once

#include "Boxes.h"
#include "WindowInbox.h"

#include <string>

namespace zrv::win {

class PageOpener
{
public:
    PageOpener(Inbox inbox, Boxes& boxes);

    // Returns at once. Only http and https addresses are opened.
    void OpenUrl(const std::wstring& url);

private:
    void cannotOpen(const std::wstring& url, const std::wstring& reason);

    Inbox m_inbox;
    Boxes& m_boxes;
};

// The system's text for an error code, or a plain one where it has none.
std::wstring systemErrorText(DWORD code);

} // namespace zrv::win
