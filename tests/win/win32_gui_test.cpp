// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real Windows program from another process, as a user and the system would, through window
// messages: its window and controls, the time field and the buttons, the countdown up to the (dry-run)
// power-off, the refusal box, the tray and its menu, the page buttons and the notice panel. Run by
// win32-gui-test.sh under wine with an X server, a window manager, a recording browser and a local web site.
// Usage: win32_gui_test PROGRAM
// Environment: ZRV_DRY_RUN_RECORD (the program's record of power-off requests), ZRV_BROWSER_LOG (the recording
// browser's), ZRV_HOME_URL (the program's home site), ZRV_NOTICE_MODE (the file that tells the local web site
// how to answer).
#include "Check.h"
#include "WineDriver.h"
#include "Clock.h"
#include "ControlIds.h"
#include "HandOver.h"
#include "Text.h"

#include <windows.h>

#include <commctrl.h>
#include <richedit.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace zrv::win;
namespace handover = zrv::win::handover;
using zrv::test::Checks;

namespace {

// Holds the result of every check in the run. Checks go on after a failure, and wmain returns what
// finish() gives as the exit status.
Checks checks;
// Set once in wmain from the first argument. start, run, trayMenuTexts and versionInformation all
// read the program's file from it.
std::wstring programPath;


// Reads into a fixed buffer of 1024 characters. The result is empty when the variable is unset or
// empty. It is also empty when the value needs 1024 characters or more, because
// GetEnvironmentVariableW then returns the size it needs instead of a length.
std::wstring environment(const wchar_t* name)
{
    wchar_t value[1024];
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}


// Every message to the program has a time limit: a test must fail, never hang, when the program is stuck.
LRESULT send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    DWORD_PTR result = 0;
    // SMTO_ABORTIFHUNG gives up early on a thread the system already judges hung, and the 5000 ms
    // limit covers every other case. On failure the check fails and result stays 0, which callers
    // then read as an empty text, a zero position or a false answer.
    if (!::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result))
        checks.that("the program answers message " + std::to_string(message) + " within 5 s", false);
    return static_cast<LRESULT>(result);
}

std::wstring textOf(HWND window)
{
    // The length is asked first to size the buffer, and one extra character takes the terminator
    // WM_GETTEXT writes. The string is then cut to the count WM_GETTEXT reports. For "00:00:00"
    // the length is 8, the buffer holds 9 and the result keeps 8.
    const auto length = static_cast<std::size_t>(send(window, WM_GETTEXTLENGTH));
    std::wstring text(length + 1, L'\0');
    text.resize(static_cast<std::size_t>(send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

std::string textOf8(HWND window)
{
    return utf8(textOf(window));
}

// One started copy of the program under test: its process handles from CreateProcessW and its main
// window. Every control helper goes through item(), so the window must have been found before any
// of them is used.
struct Program
{
    PROCESS_INFORMATION process {};
    HWND window = nullptr;

    // Controls are looked up by their dialog ids under the main window. A null window or an
    // unknown id gives a null handle.
    HWND item(int id) const { return ::GetDlgItem(window, id); }
    // The thread that owns the main window. Its id is used to read the focus and, in secondStart,
    // to suspend that thread.
    DWORD threadId() const { return ::GetWindowThreadProcessId(window, nullptr); }

    // A zero wait only polls. WAIT_TIMEOUT means the process handle is not yet signalled, so the
    // process still runs.
    bool running() const { return ::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; }
    // Waits for the program to end; its exit code, or -1 when it did not end in time.
    long exitCode(int timeoutMs = 5000) const
    {
        // Every other result, WAIT_TIMEOUT and WAIT_FAILED included, counts as not ended. The
        // caller's check against 0 then fails with -1.
        if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        return static_cast<long>(code);
    }
    // Terminates with status 99 only if the process still runs, waits up to 5 s for it to go,
    // closes both handles, and clears the struct so that no closed handle stays in it.
    void kill()
    {
        if (running())
            ::TerminateProcess(process.hProcess, 99);
        ::WaitForSingleObject(process.hProcess, 5000);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
        process = {};
    }
};

// Starts the program with the given arguments, by default in dry-run mode, and waits up to 20 s
// for its main window. With shown false, as for a --hide start, it does not wait for the window to
// become visible. If the start fails or no window appears, the Program comes back with a null
// window, and each test checks for that before going on.
Program start(const std::wstring& arguments = L"--dry-run", bool shown = true)
{
    Program program;
    // The quoted path comes first so the program sees its own name as argument zero.
    // CreateProcessW may write into the command line, which is why it is passed as a modifiable
    // std::wstring through data().
    std::wstring commandLine = L"\"" + programPath + L"\" " + arguments;
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    if (!::CreateProcessW(programPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
            &startup, &program.process)) {
        checks.that("the program starts", false);
        return program;
    }
    // The window is looked for by class together with the new process's id, so a window of another
    // process with the same class is not taken for it.
    waitFor([&] { return (program.window = findWindowOf(MainWindowClass, program.process.dwProcessId)) != nullptr; }, 20000);
    checks.that("the program's window appears", program.window != nullptr);
    // Shown, and done with its first messages.
    if (shown)
        waitFor([&] { return program.window && ::IsWindowVisible(program.window); });
    ::WaitForInputIdle(program.process.hProcess, 5000);
    return program;
}

// The visible dialog box of the program with that class (#32770 for message boxes, #32768 for menus).
HWND findOwnWindow(const Program& program, const wchar_t* windowClass)
{
    // EnumWindows hands its callback only one LPARAM. This struct carries the wanted process id
    // and class in, and brings the found window back out.
    struct Search
    {
        DWORD processId;
        const wchar_t* windowClass;
        HWND found;
    } search { program.process.dwProcessId, windowClass, nullptr };
    ::EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* wanted = reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            // 32 characters hold both class names asked for here. A longer class name is cut and
            // then simply does not match.
            wchar_t name[32] {};
            ::GetClassNameW(window, name, 32);
            if (owner == wanted->processId && ::IsWindowVisible(window) && std::wstring(name) == wanted->windowClass) {
                wanted->found = window;
                // Returning FALSE stops the walk at the first match. EnumWindows visits top-level
                // windows in z-order, so with two visible boxes the topmost one is returned.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND waitForBox(const Program& program, int timeoutMs = 5000)
{
    HWND box = nullptr;
    // Polls for a visible #32770 window owned by the program. After the timeout it returns null,
    // which callers check before reading the box.
    waitFor([&] { return (box = findOwnWindow(program, L"#32770")) != nullptr; }, timeoutMs);
    return box;
}

// Reads a box's title and text, then closes it as its own button would; in front of a modal box only
// posted messages are safe, as the program's thread is inside the box's loop.
struct BoxText
{
    std::string title;
    std::string text;
};
BoxText readAndClose(HWND box, WPARAM button = IDOK)
{
    // The title is read from the box window and the message from its child with id 0xFFFF. Both
    // are read before the box is closed by posting WM_COMMAND with the button's id, which acts as
    // a press of that button (IDOK unless another is given).
    BoxText read { textOf8(box), textOf8(::GetDlgItem(box, 0xFFFF)) };
    ::PostMessageW(box, WM_COMMAND, button, 0);
    // Waits until the box window is destroyed, so the next step finds the program back out of the
    // box's modal loop.
    waitFor([&] { return !::IsWindow(box); });
    return read;
}

std::int64_t localMs()
{
    // Local time in milliseconds. Callers take it modulo MsPerDay to get the time of day.
    return zrv::SystemClock().localMs();
}

// Sets the time field; its SYSTEMTIME must lie in the program's memory.
void setPicker(const Program& program, std::int64_t timeOfDayMs)
{
    // Today's date from GetLocalTime stays in the value, and only the hour, minute and second
    // change. For example, 45,296,000 ms gives 45,296 s: that is 12 hours, 34 minutes (45,296 / 60
    // = 754, and 754 % 60 = 34) and 56 seconds.
    SYSTEMTIME time {};
    ::GetLocalTime(&time);
    const auto seconds = static_cast<WORD>(timeOfDayMs / 1000);
    time.wHour = static_cast<WORD>(seconds / 3600);
    time.wMinute = static_cast<WORD>(seconds / 60 % 60);
    time.wSecond = static_cast<WORD>(seconds % 60);
    time.wMilliseconds = 0;
    // The page is freed only after the sent message has returned, which is when the control has
    // finished reading it.
    void* remote = ::VirtualAllocEx(program.process.hProcess, nullptr, sizeof time, MEM_COMMIT, PAGE_READWRITE);
    ::WriteProcessMemory(program.process.hProcess, remote, &time, sizeof time, nullptr);
    // GDT_VALID sets a real time rather than clearing the field.
    send(program.item(DateTimePicker1), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(remote));
    ::VirtualFreeEx(program.process.hProcess, remote, 0, MEM_RELEASE);
}

std::int64_t pickerTimeOfDayMs(const Program& program)
{
    SYSTEMTIME time {};
    void* remote = ::VirtualAllocEx(program.process.hProcess, nullptr, sizeof time, MEM_COMMIT, PAGE_READWRITE);
    // This is setPicker in reverse: the control writes into a page in its own process, and that
    // page is copied back here.
    send(program.item(DateTimePicker1), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(remote));
    ::ReadProcessMemory(program.process.hProcess, remote, &time, sizeof time, nullptr);
    ::VirtualFreeEx(program.process.hProcess, remote, 0, MEM_RELEASE);
    // Milliseconds are dropped, so the result is always a whole second. For example, 12:34:56
    // gives 45,296,000.
    return (time.wHour * 3600LL + time.wMinute * 60LL + time.wSecond) * 1000;
}

HWND focusOf(const Program& program)
{
    // GetFocus only reports the calling thread's focus. GetGUIThreadInfo reads it for the
    // program's window thread instead, and it needs cbSize to be set.
    GUITHREADINFO info {};
    info.cbSize = sizeof info;
    ::GetGUIThreadInfo(program.threadId(), &info);
    return info.hwndFocus;
}

int focusedId(const Program& program)
{
    const HWND focus = focusOf(program);
    // Returns 0 when that thread has no focus window.
    return focus ? ::GetDlgCtrlID(focus) : 0;
}

void click(const Program& program, int id)
{
    // BM_CLICK makes the button act as if clicked. It is sent, so the test waits until the program
    // has handled the click before it checks the effects.
    send(program.item(id), BM_CLICK);
}

bool enabled(const Program& program, int id)
{
    return ::IsWindowEnabled(program.item(id));
}

std::vector<std::string> recordedLines(const std::wstring& path)
{
    std::vector<std::string> lines;
    // A file that does not exist yet gives no lines rather than an error, so polling a record
    // before its first write just keeps waiting. Blank lines are skipped.
    std::ifstream file(path.c_str());
    for (std::string line; std::getline(file, line);) {
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

// Milliseconds since midnight, local time, with a margin from midnight: a target must lie later today.
std::int64_t timeOfDayIn(std::int64_t fromNowMs)
{
    std::int64_t now = localMs();
    // The target plus 10 s must still fit before midnight; otherwise the test sleeps until 1 s
    // past midnight. For example, with fromNowMs 120,000 at 23:58:00 (86,280,000 ms into the day),
    // 86,280,000 > 86,400,000 − 130,000 = 86,270,000, so it sleeps 120,000 + 1,000 = 121 s.
    if (now % zrv::MsPerDay > zrv::MsPerDay - fromNowMs - 10'000) {
        std::printf("waiting for midnight to pass\n");
        ::Sleep(static_cast<DWORD>(zrv::MsPerDay - now % zrv::MsPerDay + 1000));
        now = localMs();
    }
    return (now + fromNowMs) % zrv::MsPerDay;
}

void stopProgram(Program& program)
{
    // The Exit click is posted rather than sent, because it ends the program. The outcome is
    // judged from the exit code, which exitCode waits up to 5 s for. kill() then cleans up in
    // every case, also when the program has already ended.
    if (program.running()) {
        ::PostMessageW(program.item(Button3), BM_CLICK, 0, 0);
        checks.equal("the Exit button ends the program with status 0", program.exitCode(), 0L);
    }
    program.kill();
}

// ---------------------------------------------------------------------------------------------------------

void windowAtStart()
{
    Program program = start();
    if (!program.window)
        return;
    checks.equal("caption", textOf8(program.window), std::string("Zorvat定时关机 v1.52"));
    struct Row
    {
        int id;
        const char* text;
        RECT place; // client area at 96 dpi
        bool enabled;
    };
    // Each row gives a control's id and its expected text, or null where the text is not checked.
    // It also gives the control's rectangle in client coordinates and whether the control starts
    // enabled. A right edge of 0 marks the display, whose width is only bounded from below.
    const Row rows[] = {
        { lbl3, "提示:点击最小化或关闭可以将本窗口最小化到系统托盘图标哟!", { 32, 16, 453, 30 }, true },
        { lbl1, "请选择关机时间:", { 32, 48, 130, 61 }, true },
        { DateTimePicker1, nullptr, { 136, 48, 225, 73 }, true },
        { Button1, "开  始", { 328, 40, 409, 73 }, true },
        { Button2, "停  止", { 424, 40, 505, 73 }, false },
        { btn1, "捐助我们", { 328, 80, 409, 113 }, true },
        { Button3, "退出程序", { 424, 80, 505, 113 }, true },
        { pb1, nullptr, { 32, 88, 313, 105 }, true },
        { btn2, "访问Zorvat", { 328, 120, 409, 153 }, true },
        { Button4, "使用帮助", { 424, 120, 505, 153 }, true },
        { lbl2, "00:00:00", { 112, 112, 0, 141 }, true },
        { WebBrowser1, nullptr, { 16, 160, 511, 256 }, true },
    };
    for (const Row& row : rows) {
        const std::string name = "control " + std::to_string(row.id);
        const HWND control = program.item(row.id);
        checks.that(name + " exists", control != nullptr);
        if (!control)
            continue;
        if (row.text)
            checks.equal(name + " text", textOf8(control), std::string(row.text));
        // MapWindowPoints over two points turns the screen rectangle into the main window's client
        // coordinates, which is the frame the table uses.
        RECT place {};
        ::GetWindowRect(control, &place);
        ::MapWindowPoints(nullptr, program.window, reinterpret_cast<POINT*>(&place), 2);
        checks.equal(name + " left", place.left, row.place.left);
        checks.equal(name + " top", place.top, row.place.top);
        checks.equal(name + " bottom", place.bottom, row.place.bottom);
        // The display may grow to hold its text in the font at hand.
        if (row.place.right != 0)
            checks.equal(name + " right", place.right, row.place.right);
        else
            checks.that(name + " at least 99 wide", place.right - place.left >= 99);
        checks.equal(name + " enabled", static_cast<bool>(::IsWindowEnabled(control)), row.enabled);
    }
    // With FALSE, PBM_GETRANGE returns the high limit, so the idle bar must run from 0 to 100.
    checks.equal("bar maximum", send(program.item(pb1), PBM_GETRANGE, FALSE, 0), 100L);
    checks.equal("bar position", send(program.item(pb1), PBM_GETPOS), 0L);
    // The time field opens on the current time.
    const std::int64_t shown = pickerTimeOfDayMs(program);
    const std::int64_t now = localMs() % zrv::MsPerDay;
    // The field is read a moment after start, so the current time may be up to 10 s ahead of it
    // but never behind it.
    checks.that("the time field opens on the current time", now - shown >= 0 && now - shown < 10'000);
    checks.that("the time field is a time field with spin buttons",
        (::GetWindowLongW(program.item(DateTimePicker1), GWL_STYLE) & (DTS_TIMEFORMAT | DTS_UPDOWN))
            == (DTS_TIMEFORMAT | DTS_UPDOWN));

    // Tab order, as the dialog manager walks it: Start, Stop, time field, Donate, Exit, Visit, Help, notice
    // (Stop is skipped while disabled; the bar takes no focus).
    const int order[] = { Button1, DateTimePicker1, btn1, Button3, btn2, Button4, WebBrowser1, Button1 };
    // The expected order ends on Start again, so the last pair checks that Tab from the notice
    // panel wraps around. Each pair order[i], order[i + 1] is one expected step.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        const auto nextId = [&] {
            const HWND next = ::GetNextDlgTabItem(program.window, program.item(order[i]), FALSE);
            return next ? ::GetDlgCtrlID(next) : 0;
        };
        // The notice panel may be between two states of its page for a moment: ask again before judging.
        waitFor([&] { return nextId() == order[i + 1]; }, 2000);
        checks.equal("Tab after control " + std::to_string(order[i]), nextId(), order[i + 1]);
    }
    // The focus starts on Start; the real Tab key, through the program's loop, moves it on.
    waitFor([&] { return focusedId(program) == static_cast<int>(Button1); }, 2000);
    checks.equal("the focus starts on Start", focusedId(program), static_cast<int>(Button1));
    ::PostMessageW(program.item(Button1), WM_KEYDOWN, VK_TAB, 0);
    checks.that("Tab moves the focus to the time field",
        waitFor([&] { return focusedId(program) == static_cast<int>(DateTimePicker1); }));
    // The notice panel, the last stop, hands the focus round to Start.
    ::PostMessageW(program.item(WebBrowser1), WM_KEYDOWN, VK_TAB, 0);
    checks.that("Tab from the notice panel comes back to Start",
        waitFor([&] { return focusedId(program) == static_cast<int>(Button1); }));
    stopProgram(program);
}

void refusedTimes()
{
    Program program = start();
    if (!program.window)
        return;
    // Each round needs a time the program must refuse: one a minute back, and the current second.
    // Adding MsPerDay before the modulo keeps the time of day non-negative when the offset is
    // negative.
    for (const auto& [name, offsetMs] : { std::pair { "a minute ago", -60'000LL }, std::pair { "this second", 0LL } }) {
        const std::int64_t now = localMs() % zrv::MsPerDay;
        setPicker(program, (now + offsetMs + zrv::MsPerDay) % zrv::MsPerDay);
        click(program, Button1);
        const HWND box = waitForBox(program);
        checks.that(std::string("a box for ") + name, box != nullptr);
        if (!box)
            continue;
        // The box is posted, not run inside the click: the click has returned, and a second one while the box
        // is open adds no second box.
        click(program, Button1);
        const BoxText read = readAndClose(box);
        checks.equal(std::string("refusal title, ") + name, read.title, std::string("提示"));
        checks.equal(std::string("refusal text, ") + name, read.text, std::string("关机时间不能小于或等于当前时间"));
        // Looks 300 ms for another box. Any box found is closed, so the next round starts without
        // one.
        const HWND second = waitForBox(program, 300);
        checks.that(std::string("only one refusal box at a time, ") + name, second == nullptr);
        if (second)
            readAndClose(second);
        checks.that(std::string("Start stays enabled, ") + name, enabled(program, Button1));
        checks.that(std::string("Stop stays disabled, ") + name, !enabled(program, Button2));
    }
    stopProgram(program);
}

void countdownToDryRun()
{
    // The record is deleted first, so any line read later comes from this run's power-off request.
    const std::wstring record = environment(L"ZRV_DRY_RUN_RECORD");
    ::DeleteFileW(record.c_str());
    Program program = start();
    if (!program.window)
        return;

    // Stop: back to idle, and nothing is requested.
    setPicker(program, timeOfDayIn(120'000));
    click(program, Button1);
    checks.that("Start disables itself", !enabled(program, Button1));
    checks.that("Start enables Stop", enabled(program, Button2));
    // Read once the window is active again: on a busy machine wine may hand activation back late, and an
    // inactive window has no focus to read.
    waitFor([&] { return focusedId(program) == static_cast<int>(Button2); }, 2000);
    checks.equal("the focus moves to Stop", focusedId(program), static_cast<int>(Button2));
    // The bar's high limit should be about 120, one step for each second of the two minutes. Two
    // steps of slack cover the time between choosing the target and the click.
    checks.that("the bar is set for two minutes",
        std::llabs(send(program.item(pb1), PBM_GETRANGE, FALSE, 0) - 120) <= 2);
    // The display is hours:minutes:seconds without padding, so with one to two minutes left it
    // starts with "0:1:". An rfind at position 0 is a prefix test.
    checks.that("the display counts", waitFor([&] { return textOf8(program.item(lbl2)).rfind("0:1:", 0) == 0; }, 3000));
    // Enter presses the focused button: Stop.
    ::PostMessageW(program.item(Button2), WM_KEYDOWN, VK_RETURN, 0);
    checks.that("Enter on Stop stops", waitFor([&] { return enabled(program, Button1); }));
    checks.that("Stop disables itself", !enabled(program, Button2));

    // A target a few seconds ahead: the request comes in its second, never before.
    const std::int64_t startMs = localMs();
    // The target is cut to a whole second, because the time field holds no milliseconds. 3000 ms
    // ahead, floored, puts the target 2 to 3 s away.
    const std::int64_t target = timeOfDayIn(3000) / 1000 * 1000;
    // Today's local midnight plus the target's time of day gives the moment the request is
    // compared with. For example, startMs = 10 days + 45,296,500 ms and target 45,299,000 give
    // targetMs = 10 days + 45,299,000.
    const std::int64_t targetMs = startMs - startMs % zrv::MsPerDay + target;
    setPicker(program, target);
    click(program, Button1);
    checks.that("armed again", enabled(program, Button2));
    const bool requested = waitFor([&] { return !recordedLines(record).empty(); }, 8000);
    checks.that("the dry run records a request", requested);
    if (requested) {
        const std::vector<std::string> lines = recordedLines(record);
        // std::stoll reads the number at the start of the first line and stops at the first
        // character that cannot belong to it. An offset from 0 to 999 ms means the request fell
        // within the target's second.
        const std::int64_t offset = std::stoll(lines.front()) - targetMs;
        std::printf("request %lld ms after the target\n", static_cast<long long>(offset));
        checks.that("the request is not early", offset >= 0);
        checks.that("the request comes within its second", offset < 1000);
        checks.equal("one request", lines.size(), std::size_t(1));
    }
    const HWND box = waitForBox(program);
    checks.that("the dry run says so in a box", box != nullptr);
    if (box) {
        const BoxText read = readAndClose(box);
        checks.equal("dry-run box text", read.text, std::string("此时将会关机（试运行）"));
        checks.equal("dry-run box title", read.title, std::string("Zorvat定时关机"));
    }
    // Once the request has been made, the display must read 0:0:0 and the bar must be back at 0.
    checks.equal("the last display", textOf8(program.item(lbl2)), std::string("0:0:0"));
    checks.equal("the bar is empty", send(program.item(pb1), PBM_GETPOS), 0L);
    stopProgram(program);
}

bool iconPresent(HWND window)
{
    NOTIFYICONDATAW data {};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = TrayIconId;
    // NIM_MODIFY with no flags changes nothing. It succeeds only for an icon that exists with this
    // window and id, so its result tells whether the program's icon is in the tray.
    return ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

// Imitates the shell's callback in the version 4 layout. The low word of lParam is the event and
// the high word is the icon id, while wParam carries the anchor point, here 200, 200.
void trayNotify(const Program& program, UINT event)
{
    ::PostMessageW(program.window, TrayMessage, MAKEWPARAM(200, 200), MAKELPARAM(event, TrayIconId));
}

// Opens the tray menu and returns its window; the menu stays open.
HWND openTrayMenu(const Program& program)
{
    // WM_CONTEXTMENU is the event the shell reports for a right click on the icon. The program
    // answers it by opening its menu.
    trayNotify(program, WM_CONTEXTMENU);
    HWND menuWindow = nullptr;
    // An open menu is a top-level #32768 window, so it is found by class the same way as the
    // boxes.
    waitFor([&] { return (menuWindow = findOwnWindow(program, L"#32768")) != nullptr; });
    return menuWindow;
}

// The texts of the tray menu as the program's resources hold them. Menus are not shared between processes
// under wine, so the open menu cannot be read from here; what its items do is checked by choosing them.
std::vector<std::string> trayMenuTexts()
{
    std::vector<std::string> items;
    // Loaded as a data file, so none of the program's code runs here and only its resources are
    // read.
    const HMODULE module = ::LoadLibraryExW(programPath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // The popup items sit in the first submenu of the menu resource.
    const HMENU menu = module ? ::LoadMenuW(module, MAKEINTRESOURCEW(ZRV_TRAY_MENU_ID)) : nullptr;
    const HMENU popup = menu ? ::GetSubMenu(menu, 0) : nullptr;
    for (int i = 0; popup && i < ::GetMenuItemCount(popup); ++i) {
        wchar_t text[64] {};
        ::GetMenuStringW(popup, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
        // Each entry is "text = id". The separator has no text and id 0, so it shows as " = 0".
        items.push_back(utf8(text) + " = " + std::to_string(::GetMenuItemID(popup, i)));
    }
    if (menu)
        ::DestroyMenu(menu);
    if (module)
        ::FreeLibrary(module);
    return items;
}

void chooseMenuItem(HWND menuWindow, int index)
{
    // In a freshly opened menu the first Down selects item 0, so index + 1 presses reach item
    // index, and Enter then chooses it. The keyboard passes over the separator, so index counts
    // only real items. Index 2 in the armed menu reaches 还原主窗口.
    for (int i = 0; i <= index; ++i)
        ::PostMessageW(menuWindow, WM_KEYDOWN, VK_DOWN, 0);
    ::PostMessageW(menuWindow, WM_KEYDOWN, VK_RETURN, 0);
}

void tray()
{
    Program program = start();
    if (!program.window)
        return;
    // Before the first minimize the program has no icon, so NIM_MODIFY must fail.
    checks.that("no icon before the first minimize", !iconPresent(program.window));
    // Armed, so that the countdown is seen to go on in the tray.
    setPicker(program, timeOfDayIn(600'000));
    // The countdown is armed ten minutes ahead, far from any warning or power-off during this
    // test.
    click(program, Button1);

    ::PostMessageW(program.window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    checks.that("minimize hides the window", waitFor([&] { return !::IsWindowVisible(program.window); }));
    checks.that("minimize shows the icon", iconPresent(program.window));
    // NIN_SELECT alone is what a single click reports. The window must then stay hidden for 500
    // ms.
    trayNotify(program, NIN_SELECT);
    checks.that("a single click does not restore", !waitFor([&] { return ::IsWindowVisible(program.window); }, 500));
    // A double click comes as both.
    trayNotify(program, NIN_SELECT);
    trayNotify(program, WM_LBUTTONDBLCLK);
    checks.that("a double click restores", waitFor([&] { return ::IsWindowVisible(program.window); }));
    checks.that("restored, not minimized", !::IsIconic(program.window));
    checks.that("the icon stays", iconPresent(program.window));

    ::PostMessageW(program.window, WM_CLOSE, 0, 0);
    checks.that("closing hides the window", waitFor([&] { return !::IsWindowVisible(program.window); }));
    checks.that("closing does not end the program", program.running());
    // The display text is taken while the window is hidden. It must change within 3 s, which shows
    // the countdown still ticks in the tray.
    const std::string shown = textOf8(program.item(lbl2));
    checks.that("the countdown goes on in the tray",
        waitFor([&] { return textOf8(program.item(lbl2)) != shown; }, 3000) && enabled(program, Button2));

    // The notification area made anew: the icon comes back.
    NOTIFYICONDATAW data {};
    data.cbSize = sizeof data;
    data.hWnd = program.window;
    data.uID = TrayIconId;
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    // The icon is first deleted from outside with NIM_DELETE, so the program has no icon left in
    // the tray.
    checks.that("icon removed by the test", !iconPresent(program.window));
    // RegisterWindowMessageW returns the same id in every process for the same name, so the
    // program recognises the message. Because the message is sent, the icon check right after runs
    // only once the program has handled it.
    send(program.window, ::RegisterWindowMessageW(L"TaskbarCreated"));
    checks.that("TaskbarCreated adds the icon again", iconPresent(program.window));

    // While a countdown runs the menu starts with 推迟10分钟 and 取消关机 (see trayWhileArmed); the keyboard
    // passes over the separator.
    const std::vector<std::string> items = trayMenuTexts();
    // N1 to N4 are the program's command ids. The separator is expected as " = 0".
    const std::vector<std::string> expectedItems { "推迟10分钟 = " + std::to_string(N3),
        "取消关机 = " + std::to_string(N4), " = 0", "还原主窗口 = " + std::to_string(N1),
        "退出程序 = " + std::to_string(N2) };
    checks.equal("tray menu items", items.size(), expectedItems.size());
    // Only as many entries as both lists hold are compared, so a count mismatch is reported once
    // above and neither list is read past its end.
    for (std::size_t i = 0; i < std::min(items.size(), expectedItems.size()); ++i)
        checks.equal("tray menu item " + std::to_string(i), items[i], expectedItems[i]);
    HWND menu = openTrayMenu(program);
    checks.that("the tray menu opens", menu != nullptr);
    if (menu) {
        chooseMenuItem(menu, 2);
        checks.that("还原主窗口 restores", waitFor([&] { return ::IsWindowVisible(program.window); }));
    }
    // Restoring the window does not touch the countdown, so Stop must still be enabled.
    checks.that("the countdown still runs", enabled(program, Button2));

    // 退出程序 from the menu ends the program at once, countdown and all.
    ::PostMessageW(program.window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    waitFor([&] { return !::IsWindowVisible(program.window); });
    menu = openTrayMenu(program);
    if (menu)
        chooseMenuItem(menu, 3);
    // Index 3 in the armed menu is 退出程序. The exit code is waited for up to 5 s.
    checks.equal("退出程序 ends the program with status 0", program.exitCode(), 0L);
    // The icon must be gone once the program has ended, so NIM_MODIFY has to fail now.
    checks.that("the icon goes with the program", !iconPresent(program.window));
    program.kill();
}

void pages()
{
    // The recording browser's log gets one line for each address it is asked to open.
    const std::wstring log = environment(L"ZRV_BROWSER_LOG");
    const std::string home = utf8(environment(L"ZRV_HOME_URL"));
    ::DeleteFileW(log.c_str());
    Program program = start();
    if (!program.window)
        return;
    // The buttons are clicked one at a time, each waiting for its own log line, so the log order
    // matches the click order: Help, Visit, Donate.
    click(program, Button4);
    waitFor([&] { return recordedLines(log).size() >= 1; });
    click(program, btn2);
    waitFor([&] { return recordedLines(log).size() >= 2; });
    click(program, btn1);
    waitFor([&] { return recordedLines(log).size() >= 3; });
    const std::vector<std::string> expected { home + "/html/11.html", home + "/", home + "/html/16.html" };
    checks.equal("pages opened", recordedLines(log).size(), expected.size());
    for (std::size_t i = 0; i < std::min(expected.size(), recordedLines(log).size()); ++i)
        checks.equal("page " + std::to_string(i), recordedLines(log)[i], expected[i]);
    // Opening pages must not raise any box.
    checks.that("no box after opening pages", !findOwnWindow(program, L"#32770"));
    stopProgram(program);
}

void dpiChange()
{
    Program program = start();
    if (!program.window)
        return;
    // The suggested rectangle that WM_DPICHANGED points to in lParam is 800 by 450 at the window's
    // current top-left corner.
    RECT suggested {};
    ::GetWindowRect(program.window, &suggested);
    suggested.right = suggested.left + 800;
    suggested.bottom = suggested.top + 450;
    // The rectangle is read by the program through the pointer, so it is written into a page in
    // the program's memory and freed after the sent message returns.
    void* remote = ::VirtualAllocEx(program.process.hProcess, nullptr, sizeof suggested, MEM_COMMIT, PAGE_READWRITE);
    ::WriteProcessMemory(program.process.hProcess, remote, &suggested, sizeof suggested, nullptr);
    // Both words of wParam carry the new DPI, 144, which is 1.5 times 96.
    send(program.window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(remote));
    ::VirtualFreeEx(program.process.hProcess, remote, 0, MEM_RELEASE);
    RECT place {};
    ::GetWindowRect(program.item(Button1), &place);
    ::MapWindowPoints(nullptr, program.window, reinterpret_cast<POINT*>(&place), 2);
    // At 96 dpi, Start has left 328, top 40, width 81 and height 33. Times 1.5 these become 492,
    // 60, 121.5 and 49.5, which the checks expect as 122 and 50.
    checks.equal("Button1 at 144 dpi, left", place.left, 492L);
    checks.equal("Button1 at 144 dpi, top", place.top, 60L);
    checks.equal("Button1 at 144 dpi, width", place.right - place.left, 122L);
    checks.equal("Button1 at 144 dpi, height", place.bottom - place.top, 50L);
    // The display grows with its font.
    ::GetWindowRect(program.item(lbl2), &place);
    // 99 times 1.5 is 148.5, and 148 allows for rounding down.
    checks.that("the display at 144 dpi is at least 1.5 times 99 wide", place.right - place.left >= 148);
    stopProgram(program);
}

// The version resource: Chinese, with the program's name and version.
void versionInformation()
{
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(programPath.c_str(), &ignored);
    std::vector<char> data(size);
    checks.that("the program has version information",
        size > 0 && ::GetFileVersionInfoW(programPath.c_str(), 0, size, data.data()));
    // A size of 0 means no version resource could be read, so the key lookups are skipped.
    if (size == 0)
        return;
    for (const auto& [key, expected] : { std::pair { L"FileDescription", "Zorvat定时关机" },
             std::pair { L"ProductName", "Zorvat定时关机" }, std::pair { L"FileVersion", "1.52" },
             std::pair { L"OriginalFilename", "zrv_shutdown.exe" } }) {
        wchar_t* value = nullptr;
        UINT length = 0;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\080404B0\\") + key;
        const bool found = ::VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length);
        // A missing key or a null value compares as an empty string, so the failure message names
        // the key.
        checks.equal("version information " + utf8(key), found && value ? utf8(value) : std::string(), std::string(expected));
    }
}

void setNoticeMode(const char* mode)
{
    // The file is truncated and rewritten each time, so the local web site sees only the latest
    // mode.
    std::ofstream(environment(L"ZRV_NOTICE_MODE").c_str(), std::ios::trunc) << mode << "\n";
}

// The panel's text, paragraphs joined by "\r\n" as the rich edit gives them.
std::string noticeText(const Program& program)
{
    return textOf8(program.item(WebBrowser1));
}

// The rich edit's character position of a text's first character: paragraph ends count as one character there.
LONG characterPosition(const std::wstring& shown, std::size_t index)
{
    // WM_GETTEXT ends each paragraph with "\r\n", but the rich edit counts each paragraph end as
    // one position. One is therefore subtracted for each break before index. In "ab\r\ncd", "c" is
    // at index 4 and position 3.
    LONG breaks = 0;
    // Breaks at or after index are not counted. Each search goes on two characters past the
    // previous break.
    for (std::size_t at = shown.find(L"\r\n"); at != std::wstring::npos && at < index; at = shown.find(L"\r\n", at + 2))
        ++breaks;
    return static_cast<LONG>(index) - breaks;
}

CHARFORMAT2W formatAt(const Program& program, LONG position)
{
    const HWND panel = program.item(WebBrowser1);
    // Selects exactly one character, from position to position + 1, so SCF_SELECTION reports that
    // character's format.
    send(panel, EM_SETSEL, static_cast<WPARAM>(position), position + 1);
    CHARFORMAT2W format {};
    format.cbSize = sizeof format;
    // The structure is copied over first so the control finds cbSize in its own copy. It is copied
    // back once the control has filled it in.
    void* remote = ::VirtualAllocEx(program.process.hProcess, nullptr, sizeof format, MEM_COMMIT, PAGE_READWRITE);
    ::WriteProcessMemory(program.process.hProcess, remote, &format, sizeof format, nullptr);
    send(panel, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(remote));
    ::ReadProcessMemory(program.process.hProcess, remote, &format, sizeof format, nullptr);
    ::VirtualFreeEx(program.process.hProcess, remote, 0, MEM_RELEASE);
    return format;
}

// A click on the character at that position, as the mouse would make it.
void clickCharacter(const Program& program, LONG position)
{
    const HWND panel = program.item(WebBrowser1);
    POINTL point {};
    void* remote = ::VirtualAllocEx(program.process.hProcess, nullptr, sizeof point, MEM_COMMIT, PAGE_READWRITE);
    // For a rich edit, EM_POSFROMCHAR takes a pointer to a POINTL in wParam and writes the
    // character's client coordinates there. That pointer must point into the program's memory.
    send(panel, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(remote), position);
    ::ReadProcessMemory(program.process.hProcess, remote, &point, sizeof point, nullptr);
    ::VirtualFreeEx(program.process.hProcess, remote, 0, MEM_RELEASE);
    // A point three pixels right of and below the character's corner lies inside the character.
    // The move, the press and the release are posted in the order a real click arrives.
    const LPARAM at = MAKELPARAM(point.x + 3, point.y + 3);
    ::PostMessageW(panel, WM_MOUSEMOVE, 0, at);
    ::PostMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(panel, WM_LBUTTONUP, 0, at);
}

// The two paragraphs the panel must show, whichever encoding the notice is served in. The second
// holds the link text 更新说明.
const std::string NoticeFirstParagraph = "Zorvat定时关机 新版本 1.53 已发布。";
const std::string NoticeSecondParagraph = "详情请看 更新说明，或访问 主页。";

void notice()
{
    const std::wstring log = environment(L"ZRV_BROWSER_LOG");
    const std::string web = utf8(environment(L"ZRV_WEB_URL"));
    // The same notice is served once as UTF-8 and once as GBK, and each time it must show the same
    // text and formats.
    for (const char* mode : { "utf8", "gbk" }) {
        const std::string name = std::string("notice in ") + mode;
        ::DeleteFileW(log.c_str());
        setNoticeMode(mode);
        Program program = start();
        // A return here ends notice() as a whole, skipping the later modes and the server tests.
        if (!program.window)
            return;
        checks.that(name + " shows", waitFor([&] { return !noticeText(program).empty(); }, 10000));
        checks.equal(name + ", text", noticeText(program), NoticeFirstParagraph + "\r\n" + NoticeSecondParagraph);
        const std::wstring shown = textOf(program.item(WebBrowser1));
        // Each format is read at the first occurrence of its text, with the index turned into the
        // rich edit's position count.
        const CHARFORMAT2W title = formatAt(program, characterPosition(shown, shown.find(L"Zorvat")));
        checks.that(name + ", the title is bold", title.dwEffects & CFE_BOLD);
        const CHARFORMAT2W version = formatAt(program, characterPosition(shown, shown.find(L"1.53")));
        // A colour only counts when CFE_AUTOCOLOR is clear; while that flag is set, crTextColor is
        // not used.
        checks.that(name + ", the version is red", !(version.dwEffects & CFE_AUTOCOLOR) && version.crTextColor == RGB(255, 0, 0));
        checks.that(name + ", the version is no link", !(version.dwEffects & CFE_LINK));
        const LONG link = characterPosition(shown, shown.find(L"更新说明"));
        checks.that(name + ", the link is a link", formatAt(program, link).dwEffects & CFE_LINK);
        // The click goes on the link's second character, away from its first edge.
        clickCharacter(program, link + 1);
        checks.that(name + ", a click on the link opens it",
            waitFor([&] { return !recordedLines(log).empty(); }));
        if (!recordedLines(log).empty())
            checks.equal(name + ", the link's address", recordedLines(log).front(), web + "/html/news.html");
        stopProgram(program);
    }

    // Servers that never finish: the program's own deadline (shortened for the test) ends them, and the window
    // answers all the while. One that announces too much is given up at once.
    ::SetEnvironmentVariableW(L"ZRV_NOTICE_DEADLINE_MS", L"3000");
    // ZRV_NOTICE_DEADLINE_MS is set in this process, so every program started after it inherits
    // 3000 ms. For stall and drip the end must come from that deadline, so no earlier than 2.5 s;
    // large must be given up within 2.5 s.
    for (const auto& [mode, atLeastMs, atMostMs] : { std::tuple { "stall", 2500, 8000 }, std::tuple { "drip", 2500, 8000 },
             std::tuple { "large", 0, 2500 } }) {
        const std::string name = std::string("notice server: ") + mode;
        setNoticeMode(mode);
        // The clock starts before start(), so the program's own start-up counts in tookMs.
        const auto began = std::chrono::steady_clock::now();
        Program program = start();
        if (!program.window)
            return;
        long long slowestAnswerMs = 0;
        // Each poll times its own WM_GETTEXT round trip. The slowest one shows how long the
        // window's thread was busy while the notice loaded.
        waitFor([&] {
            const auto asked = std::chrono::steady_clock::now();
            const bool shown = !noticeText(program).empty();
            slowestAnswerMs = std::max<long long>(slowestAnswerMs,
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count());
            return shown;
        }, 10000);
        const long long tookMs
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
        std::printf("%s: the panel gave up after %lld ms; the window's slowest answer took %lld ms\n", name.c_str(),
            tookMs, slowestAnswerMs);
        checks.equal(name + ", the panel says the notice is unavailable", noticeText(program), std::string("公告暂时无法显示。"));
        checks.that(name + ", not before the deadline", tookMs >= atLeastMs);
        checks.that(name + ", ended in time", tookMs <= atMostMs);
        // An answer that took 1 s or more would mean the window's thread was held up by the
        // notice.
        checks.that(name + ", the window answers meanwhile", slowestAnswerMs < 1000);
        stopProgram(program);
    }
    ::SetEnvironmentVariableW(L"ZRV_NOTICE_DEADLINE_MS", nullptr);
    setNoticeMode("utf8");
}

// ---------------------------------------------------------------------------------------------------------
// The command line, a second start, the warnings and staying awake.

struct Run
{
    // exitCode stays -1 when the program could not start or did not end within the timeout. ms
    // runs from just before the start to the end of the wait.
    long exitCode = -1;
    std::string output;
    std::string error;
    long long ms = 0;
};

std::string readAll(HANDLE pipe)
{
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    // ReadFile fails once every write end of the pipe is closed, which ends the loop. A successful
    // read of zero bytes ends it too.
    while (::ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0)
        text.append(buffer, read);
    return text;
}

// Runs the program with its output and errors in pipes, as a script would, and waits for it to end.
Run run(const std::wstring& arguments, int timeoutMs = 15000)
{
    Run result;
    // The pipes are created inheritable, then their read ends are marked non-inheritable, so the
    // child receives only the write ends.
    SECURITY_ATTRIBUTES inherited { sizeof inherited, nullptr, TRUE };
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    ::CreatePipe(&outRead, &outWrite, &inherited, 0);
    ::CreatePipe(&errRead, &errWrite, &inherited, 0);
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    startup.hStdInput = nullptr;
    std::wstring commandLine = L"\"" + programPath + L"\" " + arguments;
    PROCESS_INFORMATION process {};
    const auto began = std::chrono::steady_clock::now();
    // Inheritance is switched on so the child gets the write ends as its standard handles. The
    // test then closes its own copies right away; without that the pipes would never report their
    // end and readAll would block after the program had ended.
    const bool started = ::CreateProcessW(programPath.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
        nullptr, nullptr, &startup, &process);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    if (!started) {
        checks.that("the program starts with " + utf8(arguments), false);
        ::CloseHandle(outRead);
        ::CloseHandle(errRead);
        return result;
    }
    // Errors are drained on a second thread while output is read here. Reading one pipe to its end
    // first could leave the program blocked writing to the other once that pipe's buffer is full.
    std::thread errors([&] { result.error = readAll(errRead); });
    result.output = readAll(outRead);
    errors.join();
    // Reached only after both pipes have closed. The wait then bounds whatever is left of the
    // program's end.
    if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0) {
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        result.exitCode = static_cast<long>(code);
    } else {
        ::TerminateProcess(process.hProcess, 99);
    }
    // A program that did not end in time is killed with status 99, and exitCode stays -1.
    result.ms
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
              .count();
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    return result;
}

std::string hhmmss(std::int64_t timeOfDayMs)
{
    // Wraps to one day and pads each part to two digits. 45,296,000 gives "12:34:56", and
    // 86,400,000 gives "00:00:00".
    const auto seconds = static_cast<int>(timeOfDayMs / 1000 % 86400);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

bool startsWith(const std::string& text, const std::string& start)
{
    // An rfind from position 0 can only match at the start, so this tests the prefix without
    // scanning the rest of the text.
    return text.rfind(start, 0) == 0;
}

struct RunRow
{
    std::string name;
    std::wstring arguments;
    long exitCode;
    std::string output; // expected on stdout; a trailing "*" matches any rest
    std::string error; // the same for stderr
};

bool matches(const std::string& actual, const std::string& expected)
{
    // A trailing "*" turns the expected text into a prefix, so "用法：zrv_shutdown [选项]\n*" accepts
    // any help text that starts that way. An empty expected text matches only empty output.
    if (!expected.empty() && expected.back() == '*')
        return startsWith(actual, expected.substr(0, expected.size() - 1));
    return actual == expected;
}

void checkRuns(const std::vector<RunRow>& rows)
{
    for (const RunRow& row : rows) {
        const Run result = run(row.arguments);
        checks.equal(row.name + ": exit status", result.exitCode, row.exitCode);
        checks.that(row.name + ": output \"" + result.output + "\", expected \"" + row.output + "\"",
            matches(result.output, row.output));
        checks.that(row.name + ": errors \"" + result.error + "\", expected \"" + row.error + "\"",
            matches(result.error, row.error));
        // A second start never waits longer than its 5 s for the running instance (wine's start-up aside).
        checks.that(
            row.name + ": ends within 8 s (took " + std::to_string(result.ms) + " ms)", result.ms < 8000);
    }
}

int mainWindowCount()
{
    int count = 0;
    // With a null parent, FindWindowExW walks the top-level windows, and passing the last match
    // makes it go on after that window. Every window of the class is counted, whichever process
    // owns it.
    for (HWND window = nullptr; (window = ::FindWindowExW(nullptr, window, MainWindowClass, nullptr));)
        ++count;
    return count;
}

void commandLineAlone()
{
    // The line every usage error ends with.
    const std::string usage = "用“zrv_shutdown --help”查看用法。\n";
    // Each row is a name, the arguments, the exit status, the stdout and the stderr. With no
    // instance running, --status exits 3, --cancel exits 1, usage errors exit 2, and --version and
    // --help exit 0.
    checkRuns({
        { "--version", L"--version", 0, "zrv_shutdown 1.52\n", "" },
        { "--help", L"--help", 0, "用法：zrv_shutdown [选项]\n在选定的时刻关闭计算机。\n*", "" },
        { "-h", L"-h", 0, "用法：zrv_shutdown [选项]\n*", "" },
        { "--status without an instance", L"--status", 3, "zrv_shutdown 没有在运行。\n", "" },
        { "--cancel without an instance", L"--cancel", 1, "没有正在运行的倒计时。\n", "" },
        { "an invalid time", L"--at 25:00", 2, "",
            "无效的时间“25:00”：请写成 时:分 或 时:分:秒（24小时制），例如 23:00。\n" + usage },
        { "an unknown option", L"--shutdown-now", 2, "", "未知选项“shutdown-now”。\n" + usage },
        { "--at without a value", L"--at", 2, "", "“--at”之后缺少值。\n" + usage },
        { "a value for --cancel", L"--cancel=now", 2, "", "“--cancel”之后的异常值。\n" + usage },
        { "an argument", L"23:00", 2, "", "多余的参数：23:00\n" + usage },
        { "--at and --cancel", L"--at 23:00 --cancel", 2, "",
            "--at、--cancel 和 --status 只能选用其中一个，并且只能用一次。\n" + usage },
        { "--hide with --status", L"--hide --status", 2, "",
            "--hide 和 --dry-run 只用于启动程序，不能与 --cancel 或 --status 同用。\n" + usage },
    });
    const Run help = run(L"--help");
    for (const char* option :
        { "--at", "--cancel", "--status", "--hide", "--dry-run", "--version", "--help" })
        checks.that(std::string("--help names ") + option, help.output.find(option) != std::string::npos);
    // The help text must list each exit status from 0 to 4 on its own line, indented by two spaces
    // and followed by two spaces.
    for (int status = 0; status <= 4; ++status)
        checks.that("--help names exit status " + std::to_string(status),
            help.output.find("\n  " + std::to_string(status) + "  ") != std::string::npos);
    // A minute back, kept non-negative by adding a day before the modulo.
    const std::int64_t past = (localMs() - 60'000 + zrv::MsPerDay) % zrv::MsPerDay;
    checkRuns({ { "a first start with a time that has passed",
        L"--dry-run --at " + zrv::win::widen(hhmmss(past)), 2, "", "关机时间不能小于或等于当前时间\n" } });
    // The refused first start must not leave a main window behind.
    checks.equal("no window was left behind", mainWindowCount(), 0);

    // --hide --at: armed, in the notification area, the window not shown.
    Program program = start(L"--dry-run --hide --at " + zrv::win::widen(hhmmss(timeOfDayIn(600'000))), false);
    if (!program.window)
        return;
    ::WaitForInputIdle(program.process.hProcess, 5000);
    // A sent WM_NULL returns only once the window's thread is taking messages, so the checks that
    // follow see the state after start-up.
    send(program.window, WM_NULL);
    checks.that("--hide: the icon is there", iconPresent(program.window));
    checks.that("--hide: the window is not shown", !::IsWindowVisible(program.window));
    checks.that("--at at the first start arms", enabled(program, Button2) && !enabled(program, Button1));
    stopProgram(program);
}

std::vector<std::string> records(const wchar_t* variable)
{
    return recordedLines(environment(variable));
}

void secondStart()
{
    ::DeleteFileW(environment(L"ZRV_AWAKE_RECORD").c_str());
    Program program = start();
    if (!program.window)
        return;
    // The awake record was deleted first, so an idle program must have written nothing to it.
    checks.that("idle: not kept awake", records(L"ZRV_AWAKE_RECORD").empty());
    // The target is cut to a whole second, so the field, which holds no milliseconds, reads back
    // exactly the target. Two minutes ahead means the remaining time starts with "0:1:".
    const std::int64_t target = timeOfDayIn(120'000) / 1000 * 1000;
    const std::wstring at = zrv::win::widen(hhmmss(target));
    const std::int64_t past = (localMs() - 60'000) % zrv::MsPerDay;
    // Each of these starts goes to the running instance and prints its answer. A second --at while
    // armed is refused, and so is --dry-run, which only a first start may take.
    checkRuns({
        { "--status, idle", L"--status", 0, "空闲\n", "" },
        { "--at", L"--at " + at, 0, "将在 " + hhmmss(target) + " 关机，还剩 0:1:*", "" },
        { "--at while armed", L"--at " + at, 2, "", "倒计时正在进行，请先停止。\n" },
        { "--status, armed", L"--status", 0, "将在 " + hhmmss(target) + " 关机，还剩 0:1:*", "" },
        { "--dry-run", L"--dry-run", 2, "",
            "zrv_shutdown 已经在运行，--dry-run 只能在它第一次启动时使用。\n" },
        { "--hide", L"--hide", 0, "", "" },
    });
    checks.that("--at arms the window", enabled(program, Button2) && !enabled(program, Button1));
    checks.equal("--at shows the time in the time field", pickerTimeOfDayMs(program), target);
    const std::vector<std::string> awake = records(L"ZRV_AWAKE_RECORD");
    // ES_CONTINUOUS | ES_SYSTEM_REQUIRED
    checks.that("armed: kept awake", !awake.empty() && startsWith(awake.back(), "hold 2147483649"));
    checkRuns({
        { "--cancel", L"--cancel", 0, "倒计时已停止。\n", "" },
        { "--cancel, idle", L"--cancel", 1, "没有正在运行的倒计时。\n", "" },
        { "--at a minute ago", L"--at " + zrv::win::widen(hhmmss(past)), 2, "",
            "关机时间不能小于或等于当前时间\n" },
    });
    checks.that("--cancel stops", enabled(program, Button1) && !enabled(program, Button2));
    const std::vector<std::string> released = records(L"ZRV_AWAKE_RECORD");
    // ES_CONTINUOUS alone
    checks.that("stopped: no longer kept awake",
        !released.empty() && startsWith(released.back(), "release 2147483648"));
    // The start, the --at and the --cancel must leave exactly one hold line and one release line.
    checks.equal("one hold, one release", released.size(), std::size_t(2));

    // A start without options brings the window back from the tray.
    ::PostMessageW(program.window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    // The window is first minimized to the tray, so the plain second start has a window to bring
    // back.
    checks.that("minimized to the tray", waitFor([&] { return !::IsWindowVisible(program.window); }));
    checkRuns({ { "a plain second start", L"", 0, "", "" } });
    checks.that("a plain second start brings the window back",
        waitFor([&] { return ::IsWindowVisible(program.window); }));
    checks.equal("still one window", mainWindowCount(), 1);
    checks.that("the first instance runs on", program.running());

    // A running instance that does not answer: after 5 s the second start gives up, and what it asked for is
    // not done later.
    checkRuns(
        { { "--at again", L"--at " + zrv::win::widen(hhmmss(timeOfDayIn(600'000))), 0, "将在 *", "" } });
    // The countdown was armed again ten minutes on, so a late --cancel would have something to
    // stop. The window thread is then suspended while --cancel runs, so the instance cannot
    // answer.
    const HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, program.threadId());
    checks.that(
        "the window's thread can be held", thread && ::SuspendThread(thread) != static_cast<DWORD>(-1));
    const Run hung = run(L"--cancel");
    // The thread is resumed as soon as the second start has returned, whatever that start
    // reported.
    if (thread) {
        ::ResumeThread(thread);
        ::CloseHandle(thread);
    }
    // Status 4 marks a running instance that did not answer.
    checks.equal("hung: exit status", hung.exitCode, 4L);
    checks.equal("hung: message", hung.error,
        std::string("正在运行的 zrv_shutdown 在 5 秒内没有回应；什么也没有改变。\n"));
    checks.that("hung: gives up after 5 s (took " + std::to_string(hung.ms) + " ms)",
        hung.ms >= 4500 && hung.ms < 8000);
    ::Sleep(300);
    // After the 300 ms pause, this sent message returns only once the resumed thread is taking
    // messages again. Stop must then still be enabled.
    send(program.window, WM_NULL);
    checks.that("hung: the late --cancel was not carried out", enabled(program, Button2));
    stopProgram(program);
}

// An instance that ends with a second start's command line on its way: this driver started again as one,
// holding the mutex and a window of the program's class, which ends its process on the first WM_COPYDATA
// without answering. The start then becomes the instance itself, and --status finds none running.
int endingInstance()
{
    // If the program's mutex already exists, another instance holds it, and the helper returns 1
    // at once without making a window.
    const HANDLE instance = ::CreateMutexW(nullptr, FALSE, handover::MutexName);
    if (!instance || ::GetLastError() == ERROR_ALREADY_EXISTS)
        return 1;
    WNDCLASSW windowClass {};
    // The lambda captures nothing, so it converts to a window procedure. On the first WM_COPYDATA
    // the whole process exits inside the send, so the sender never gets an answer.
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_COPYDATA)
            ::ExitProcess(0);
        return ::DefWindowProcW(window, message, wParam, lParam);
    };
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = MainWindowClass;
    // Returns 1 if the class or the window cannot be made.
    if (!::RegisterClassW(&windowClass)
        || !::CreateWindowExW(0, MainWindowClass, L"ending", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
            windowClass.hInstance, nullptr))
        return 1;
    MSG message {};
    // Runs until WM_QUIT or an error. Otherwise the helper ends through ExitProcess on a
    // WM_COPYDATA.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        ::DispatchMessageW(&message);
    return 0;
}

void theInstanceEndsDuringTheHandOver()
{
    // The test starts its own executable again with --ending-instance, which wmain hands straight
    // to endingInstance.
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    // Starts the helper and waits up to 20 s for its window of the program's class, owned by the
    // helper's process.
    const auto startEnding = [&] {
        Program ending;
        std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --ending-instance";
        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        checks.that("the ending instance starts", ::CreateProcessW(self, commandLine.data(), nullptr, nullptr,
            FALSE, 0, nullptr, nullptr, &startup, &ending.process));
        waitFor([&] { return (ending.window = findWindowOf(MainWindowClass, ending.process.dwProcessId)) != nullptr; }, 20000);
        checks.that("the ending instance holds the window", ending.window != nullptr);
        return ending;
    };

    // First case: --status reaches the helper, which exits during the hand-over, so the start
    // reports that no instance runs (status 3).
    Program ending = startEnding();
    checkRuns({ { "--status to an instance that ends", L"--status", 3, "zrv_shutdown 没有在运行。\n", "" } });
    checks.equal("the instance ended on the hand-over", ending.exitCode(), 0L);
    ending.kill();

    // Second case: a full start of the program while the helper runs. The helper must end on the
    // hand-over, and the program must go on as the instance and then answer --status as idle.
    ending = startEnding();
    Program program = start();
    checks.equal("the ending instance ended", ending.exitCode(), 0L);
    ending.kill();
    checks.that("a start after an instance that ended runs as the instance", program.running());
    checkRuns({ { "--status to the start", L"--status", 0, "空闲\n", "" } });
    stopProgram(program);
}

// WM_COPYDATA from any program: what is not a second start's request is not acted on.
void hostileCopyData()
{
    Program program = start();
    if (!program.window)
        return;
    // A message-only window gives a real handle to put in wParam as the sender, without showing
    // anything.
    const HWND sender
        = ::CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // Builds a request: the 8-byte deadline first, then each argument's UTF-16 characters with
    // their terminating zero. For example, {L"--cancel"} gives 8 + 9 × 2 = 26 bytes.
    const auto request = [](std::uint64_t deadline, const std::vector<std::wstring>& arguments) {
        std::vector<unsigned char> data(sizeof deadline);
        std::memcpy(data.data(), &deadline, sizeof deadline);
        for (const std::wstring& argument : arguments) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(argument.c_str());
            data.insert(data.end(), bytes, bytes + (argument.size() + 1) * sizeof(wchar_t));
        }
        return data;
    };
    // The deadline counts in GetTickCount64 milliseconds, 60 s from now, so these requests are not
    // late.
    const std::uint64_t later = ::GetTickCount64() + 60'000;
    std::vector<unsigned char> unended = request(later, { L"--cancel" });
    // Cutting the last 2 bytes removes the terminating zero character of the last argument.
    unended.resize(unended.size() - 2);
    std::vector<unsigned char> odd = request(later, { L"--status" });
    // One extra byte makes the argument part an odd number of bytes, half a UTF-16 character.
    odd.push_back(0);
    // Seventeen arguments.
    const std::vector<std::wstring> many(17, L"--hide");
    struct Row
    {
        const char* name;
        HWND from;
        ULONG_PTR tag;
        std::vector<unsigned char> data;
        std::uint64_t kind; // 0: no answer
    };
    const std::vector<Row> rows {
        { "a request", sender, handover::FormatTag, request(later, { L"--status" }),
            std::uint64_t(handover::AnswerKind::Status) },
        { "another tag", sender, 0x5A525632, request(later, { L"--status" }), 0 },
        { "no sender", nullptr, handover::FormatTag, request(later, { L"--status" }), 0 },
        { "too large", sender, handover::FormatTag, request(later, { L"--status", std::wstring(600, L'x') }),
            0 },
        { "shorter than its header", sender, handover::FormatTag, { 1, 2, 3 }, 0 },
        { "half a character", sender, handover::FormatTag, odd, 0 },
        { "an argument without its end", sender, handover::FormatTag, unended, 0 },
        { "too many arguments", sender, handover::FormatTag, request(later, many), 0 },
        { "a usage error", sender, handover::FormatTag, request(later, { L"--at", L"25:00" }), 0 },
        { "--help", sender, handover::FormatTag, request(later, { L"--help" }), 0 },
        { "a change past its deadline", sender, handover::FormatTag,
            request(::GetTickCount64() - 1, { L"--at", L"23:59:59" }),
            std::uint64_t(handover::AnswerKind::TooLate) },
    };
    for (const Row& row : rows) {
        COPYDATASTRUCT copy {};
        copy.dwData = row.tag;
        copy.cbData = static_cast<DWORD>(row.data.size());
        copy.lpData = const_cast<unsigned char*>(row.data.data());
        DWORD_PTR result = 0;
        const bool answered
            = ::SendMessageTimeoutW(program.window, WM_COPYDATA, reinterpret_cast<WPARAM>(row.from),
                reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG, 5000, &result);
        checks.that(std::string("copy data, ") + row.name + ": answered in time", answered);
        // The answer kind is taken from bits 48 to 55 of the result, and a result of 0 counts as
        // kind 0, no answer. For answered rows, bits 56 to 63 must hold 0xA5.
        const std::uint64_t kind = result == 0 ? 0 : (static_cast<std::uint64_t>(result) >> 48 & 0xFF);
        checks.equal(std::string("copy data, ") + row.name + ": answer", kind, row.kind);
        if (row.kind != 0)
            checks.equal(std::string("copy data, ") + row.name + ": tagged",
                static_cast<std::uint64_t>(result) >> 56, std::uint64_t(0xA5));
    }
    // None of these requests, the valid --status included, may arm a countdown.
    checks.that("nothing was armed", enabled(program, Button1) && !enabled(program, Button2));
    ::DestroyWindow(sender);
    stopProgram(program);
}

// Reads the balloons shown since `from` (lines of "urgency|title|text").
std::vector<std::string> balloonsAfter(std::size_t from)
{
    const std::vector<std::string> lines = records(L"ZRV_BALLOON_RECORD");
    // Lines before from belong to earlier steps. A from at or past the end gives an empty list.
    return from < lines.size()
        ? std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end())
        : std::vector<std::string>();
}

void warnings()
{
    ::DeleteFileW(environment(L"ZRV_BALLOON_RECORD").c_str());
    Program program = start();
    if (!program.window)
        return;
    // The hint ends every balloon's expected text. Its "\\n" is a backslash followed by an n in
    // the record line, not a line break.
    const std::string hint = "\\n如需取消，请打开本程序的窗口（双击托盘图标，或在托盘图标的菜单中选择“还原主"
                             "窗口”），点击“停  止”。";
    // Armed a little over five minutes ahead: the five-minute warning comes within seconds, with the window
    // shown.
    std::int64_t target = timeOfDayIn(302'500) / 1000 * 1000;
    // 302.5 s ahead, cut to a whole second, leaves the target 301.5 to 302.5 s away. The
    // five-minute mark therefore comes 1.5 to 2.5 s later, inside the 6 s wait.
    setPicker(program, target);
    click(program, Button1);
    checks.that("armed: the icon is there with the window shown",
        iconPresent(program.window) && ::IsWindowVisible(program.window));
    checks.that("the five-minute warning", waitFor([&] { return !balloonsAfter(0).empty(); }, 6000));
    std::vector<std::string> shown = balloonsAfter(0);
    if (!shown.empty())
        checks.equal("the five-minute warning's balloon", shown.front(),
            "normal|Zorvat定时关机|本机将在 5 分钟后（" + hhmmss(target) + "）关机。请保存您的工作。" + hint);

    // The tray menu while armed: 推迟10分钟 moves the target ten minutes on, 取消关机 stops.
    HWND menu = openTrayMenu(program);
    if (menu)
        chooseMenuItem(menu, 0);
    // Ten minutes on, wrapping past midnight as a time of day.
    target = (target + 600'000) % zrv::MsPerDay;
    checks.that(
        "推迟10分钟 postpones by ten minutes", waitFor([&] { return pickerTimeOfDayMs(program) == target; }));
    // About five minutes were left, so ten more leave a little under fifteen, shown as "0:14:".
    checkRuns({ { "--status after postponing", L"--status", 0,
        "将在 " + hhmmss(target) + " 关机，还剩 0:14:*", "" } });
    menu = openTrayMenu(program);
    if (menu)
        chooseMenuItem(menu, 1);
    checks.that(
        "取消关机 stops", waitFor([&] { return enabled(program, Button1) && !enabled(program, Button2); }));
    // Idle, the menu has only 还原主窗口 and 退出程序: the first item restores.
    ::PostMessageW(program.window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    waitFor([&] { return !::IsWindowVisible(program.window); });
    menu = openTrayMenu(program);
    if (menu)
        chooseMenuItem(menu, 0);
    checks.that(
        "idle, the first item is 还原主窗口", waitFor([&] { return ::IsWindowVisible(program.window); }));

    // Armed a little over a minute ahead: only the last warning, urgent; a click on it brings the window
    // back.
    const std::size_t before = records(L"ZRV_BALLOON_RECORD").size();
    // 61.5 to 62.5 s ahead, so the five-minute mark has already passed and only the one-minute
    // warning can come.
    target = timeOfDayIn(62'500) / 1000 * 1000;
    setPicker(program, target);
    click(program, Button1);
    ::PostMessageW(program.window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    checks.that("the one-minute warning", waitFor([&] { return !balloonsAfter(before).empty(); }, 6000));
    ::Sleep(1500);
    // This is read after 1.5 s more, so a second balloon, if one came, would be counted.
    shown = balloonsAfter(before);
    checks.equal("armed under five minutes ahead: one warning", shown.size(), std::size_t(1));
    if (!shown.empty())
        checks.equal("the one-minute warning's balloon", shown.front(),
            "urgent|Zorvat定时关机|本机将在 1 分钟后（" + hhmmss(target) + "）关机。请立即保存您的工作。"
                + hint);
    // NIN_BALLOONUSERCLICK is the event the shell reports for a click on the balloon.
    trayNotify(program, NIN_BALLOONUSERCLICK);
    checks.that("a click on the balloon brings the window",
        waitFor([&] { return ::IsWindowVisible(program.window); }));

    // Postponing goes up to a day after the time chosen: 144 times ten minutes, then one box says no more.
    for (int i = 0; i < 150; ++i)
        ::PostMessageW(program.window, WM_COMMAND, MAKEWPARAM(N3, 0), 0);
    // The 150 posted postpones exceed the 144 allowed (144 × 10 min = 24 h). They are all queued
    // before any box opens, yet only one refusal box may appear.
    const HWND box = waitForBox(program);
    checks.that("postponing past a day is refused in a box", box != nullptr);
    if (box) {
        const BoxText read = readAndClose(box);
        checks.equal("the refusal's title", read.title, std::string("提示"));
        checks.equal("the refusal's text", read.text,
            "不能再推迟了：关机时间最多只能推迟到设定的时间 " + hhmmss(target) + " 之后 24 小时。");
    }
    const HWND second = waitForBox(program, 500);
    checks.that("one refusal box however often it is asked", second == nullptr);
    if (second)
        readAndClose(second);
    // 144 postpones bring the target back to the same time of day, a day later, so the status
    // shows the same hh:mm:ss with "24:" hours left.
    checkRuns({ { "--status a day on", L"--status", 0, "将在 " + hhmmss(target) + " 关机，还剩 24:*", "" } });
    stopProgram(program);
}

// The English program: the window, a box, the command line and a warning from the same translation.
void english()
{
    ::DeleteFileW(environment(L"ZRV_BALLOON_RECORD").c_str());
    Program program = start();
    if (!program.window)
        return;
    checks.equal("English caption", textOf8(program.window), std::string("Zorvat Timed Shutdown v1.52"));
    const std::pair<int, const char*> rows[] = { { Button1, "Start" }, { Button2, "Stop" },
        { btn1, "Donate" }, { Button3, "Exit" }, { btn2, "Visit Zorvat" }, { Button4, "Help" },
        { lbl1, "Shut down at:" }, { lbl3, "Tip: minimize or close to send this window to the tray!" } };
    for (const auto& [id, text] : rows)
        checks.equal("English control " + std::to_string(id), textOf8(program.item(id)), std::string(text));
    // A minute back, kept non-negative by adding a day before the modulo, so Start must be
    // refused.
    setPicker(program, (localMs() - 60'000 + zrv::MsPerDay) % zrv::MsPerDay);
    click(program, Button1);
    if (const HWND box = waitForBox(program)) {
        const BoxText read = readAndClose(box);
        checks.equal("English refusal title", read.title, std::string("Notice"));
        checks.equal("English refusal text", read.text,
            std::string("The shutdown time must be later than the current time"));
    } else {
        checks.that("English refusal box", false);
    }
    // A little more than a minute ahead, so that the status still counts a minute when the second start gets there.
    const std::int64_t target = timeOfDayIn(64'500) / 1000 * 1000;
    // The target is 63.5 to 64.5 s away, so the --at answer still counts "0:1:". The one-minute
    // warning is then due 3.5 to 4.5 s later, inside the 10 s wait below.
    checkRuns({
        { "English --status", L"--status", 0, "Idle\n", "" },
        { "English --at", L"--at " + zrv::win::widen(hhmmss(target)), 0,
            "Shutting down at " + hhmmss(target) + ", 0:1:*", "" },
        { "English usage error", L"--bogus", 2, "",
            "Unknown option 'bogus'.\nSee “zrv_shutdown --help” for usage.\n" },
        { "English --help", L"--help", 0,
            "Usage: zrv_shutdown [options]\nShuts the computer down at the time you choose.\n*", "" },
    });
    checks.that("English warning", waitFor([&] { return !balloonsAfter(0).empty(); }, 10000));
    if (!balloonsAfter(0).empty())
        checks.equal("English warning's balloon", balloonsAfter(0).front(),
            "urgent|Zorvat Timed Shutdown|This computer will shut down in 1 minute (" + hhmmss(target)
                + "). Save your work now.\\nTo cancel, open this program's window (double-click the tray "
                  "icon, or choose "
                  "\"Restore window\" in its menu) and click \"Stop\".");
    stopProgram(program);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // The test's own binary serves as the helper instance; that path needs no program argument.
    if (argc == 2 && std::wstring(argv[1]) == L"--ending-instance")
        return endingInstance();
    // Two arguments are needed: the program's path, and the language of the run.
    if (argc < 3) {
        std::printf("usage: win32_gui_test PROGRAM zh_CN|en_US\n");
        return 2;
    }
    // The path is kept for every test; the second argument only chooses the list below.
    programPath = argv[1];
    using Test = std::pair<const char*, void (*)()>;
    // Wine's display language is the run's: the English run checks what the translation changes.
    const std::vector<Test> tests = std::wstring(argv[2]) == L"en_US"
        ? std::vector<Test> { { "English", english } }
        : std::vector<Test> { { "version information", versionInformation },
              { "window at start", windowAtStart }, { "refused times", refusedTimes },
              { "countdown to the dry run", countdownToDryRun }, { "tray", tray }, { "pages", pages },
              { "DPI change", dpiChange }, { "notice", notice }, { "command line alone", commandLineAlone },
              { "second start", secondStart }, { "an instance that ends", theInstanceEndsDuringTheHandOver },
              { "hostile copy data", hostileCopyData },
              { "warnings", warnings } };
    // Each test starts and stops its own program; a test whose program has no window returns early
    // and the next one runs.
    for (const auto& [name, test] : tests) {
        const auto began = std::chrono::steady_clock::now();
        test();
        // Each test's time is printed and the output flushed, so the log shows progress even if a
        // later test stalls.
        std::printf("-- %s: %lld ms\n", name,
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - began).count()));
        std::fflush(stdout);
    }
    // The run's exit status comes from the collected checks.
    return checks.finish();
}
