// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows program's entry: the command line, the one instance of the session (or the hand-over to it),
// and the window over the system's power-off, or with --dry-run over one that only says what would have
// happened.
#include "CommandLine.h"
#include "Console.h"
#include "DryRunPowerOff.h"
#include "HandOver.h"
#include "MainWindow.h"
#include "Text.h"
#include "Translation.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>

namespace {

using zrv::win::Request;

// Writes both of the outcome's texts, then hands back its exit status for wWinMain to return.
int finish(const zrv::CommandOutcome& outcome)
{
    zrv::win::writeOutput(zrv::win::widen(outcome.output));
    zrv::win::writeError(zrv::win::widen(outcome.error));
    return outcome.exitStatus;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    using namespace zrv::win;
    // The language is set first, so the help text, usage errors and every later text are
    // translated.
    setLanguage(userLanguage());
    const std::vector<std::wstring> arguments = processArguments();
    const Request request = parseCommandLine(arguments);
    switch (request.command) {
    case Request::Command::Help:
        writeOutput(helpText());
        return Success;
    case Request::Command::Version:
        writeOutput(versionText());
        return Success;
    case Request::Command::UsageError:
        writeError(request.error + L"\n" + tr(L"用“zrv_shutdown --help”查看用法。") + L"\n");
        return Refused;
    case Request::Command::Status:
    // Status and cancel only ask the running instance over the channel and then end this process.
    case Request::Command::Cancel: {
        handover::MutexChannel channel(arguments, request);
        return finish(zrv::askRunning(channel, request.command == Request::Command::Cancel));
    }
    case Request::Command::Start:
        break;
    }
    handover::MutexChannel channel(arguments, request);
    // Says whether this process goes on to run the countdown or ends here with an outcome.
    const zrv::StartDecision start = zrv::decideStart(channel, request.at.has_value());
    if (start.next == zrv::StartDecision::Next::End)
        return finish(start.outcome);
    writeError(widen(start.notice));

    // These control classes are registered before any window is made, among them the date picker
    // and the progress bar.
    INITCOMMONCONTROLSEX controls {};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_DATE_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES;
    ::InitCommonControlsEx(&controls);

    zrv::SystemClock clock;
    DryRunPowerOff* dryRun = nullptr;
    std::unique_ptr<zrv::PowerOff> power;
    // The raw pointer is kept only to set the notice; ownership stays with the unique pointer. The
    // clock and power are declared before the window, so they outlive it.
    if (request.dryRun)
        power = std::unique_ptr<zrv::PowerOff>(dryRun = new DryRunPowerOff);
    else
        power = zrv::createSystemPowerOff();
    TMainFrm window(clock, *power);
    if (dryRun) {
        // The notice is routed through window.post rather than calling showDryRunNotice directly.
        dryRun->setNotice([&window] {
            window.post([&window] { window.showDryRunNotice(); });
        });
    }
    if (!window.create(instance))
        return Failed;
    if (request.at) {
        const TMainFrm::ArmAnswer answer = window.armAt(*request.at);
        // A refused time is written to the error stream, and the window is destroyed before the
        // process exits.
        if (answer.kind != handover::AnswerKind::Armed) {
            writeError(answer.text + L"\n");
            window.destroy();
            return Refused;
        }
    }
    if (request.hide)
        window.showInTray();
    else
        window.show(showCommand);
    MSG message {};
    // GetMessageW returns 0 at WM_QUIT and -1 on failure, and either ends the loop;
    // window.translate sees each message first, and what it takes is not translated or dispatched
    // again.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!window.translate(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    // After WM_QUIT, wParam holds the exit code that was posted with it.
    return static_cast<int>(message.wParam);
}
