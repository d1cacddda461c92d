// SPDX-License-Identifier: GPL-3.0-or-later
// Looks for a newer version of the program at start-up and, when the user agrees, installs it: the Windows
// counterpart of update/AutoUpgrader, by the same rules. The update information (an appcast) and its detached
// signature come from the maker's update site; both, and the offered file, are checked against the public key
// built into the program before anything is shown, written or run. Without a key nothing is asked of the site.
#pragma once

#include "AppcastReader.h"
#include "Boxes.h"
#include "PageDownload.h"
#include "WindowInbox.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace zrv::win {

class UpdateProgress;

class AutoUpgrader
{
public:
    struct Settings
    {
        std::wstring informationUrl; // the appcast; its signature at the same address with ".sig" appended
        std::string publicKey; // base64; empty: no check
        std::string currentVersion;
        std::wstring programPath; // the file to replace: the running program
        std::chrono::milliseconds rateWindow { 30'000 };
    };

    // What this program was built with: the maker's update site and key, its version, its own file.
    static Settings builtIn();

    AutoUpgrader(HWND owner, Inbox inbox, Boxes& boxes, Settings settings);
    ~AutoUpgrader();
    AutoUpgrader(const AutoUpgrader&) = delete;
    AutoUpgrader& operator=(const AutoUpgrader&) = delete;

    // Asked once the new version is in place: may the program restart now? While it may not (a countdown is
    // armed), the new version waits for the next start and the user is told so.
    void setRestartAllowed(std::function<bool()> allowed) { m_restartAllowed = std::move(allowed); }

    // Clears what an earlier update left and starts the check in the background, on the window thread.
    void start();

private:
    void informationFetched(PageDownload download);
    void signatureFetched(PageDownload download);
    void offer(const update::shared::AppcastItem& item);
    void download();
    void downloaded(PageDownload::Outcome outcome, bool genuine, std::string bytes);
    void install(const std::string& bytes);
    void restart(const std::wstring& program);
    void tell(UINT icon, const std::wstring& text);

    HWND m_owner;
    Inbox m_inbox;
    Boxes& m_boxes;
    Settings m_settings;
    std::function<bool()> m_restartAllowed;
    std::string m_key;
    std::string m_information;
    update::shared::AppcastItem m_offered;
    DownloadCancel m_cancel;
    std::unique_ptr<UpdateProgress> m_progress;
};

} // namespace zrv::win
