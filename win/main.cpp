// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows program's entry: the window over the system's power-off, or with --dry-run over one that only
// says what would have happened.
#include "DryRunPowerOff.h"
#include "MainWindow.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <memory>
#include <string_view>

namespace {

bool dryRunAsked()
{
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    bool asked = false;
    for (int i = 1; arguments && i < count; ++i)
        asked = asked || std::wstring_view(arguments[i]) == L"--dry-run";
    ::LocalFree(arguments);
    return asked;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    INITCOMMONCONTROLSEX controls {};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_DATE_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES;
    ::InitCommonControlsEx(&controls);

    zrv::SystemClock clock;
    zrv::win::DryRunPowerOff* dryRun = nullptr;
    std::unique_ptr<zrv::PowerOff> power;
    if (dryRunAsked())
        power = std::unique_ptr<zrv::PowerOff>(dryRun = new zrv::win::DryRunPowerOff);
    else
        power = zrv::createSystemPowerOff();
    zrv::win::TMainFrm window(clock, *power);
    if (dryRun) {
        dryRun->setNotice([&window] {
            window.post([&window] { window.showDryRunNotice(); });
        });
    }
    if (!window.create(instance, showCommand))
        return 1;
    MSG message {};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!window.translate(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
