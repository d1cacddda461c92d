// SPDX-License-Identifier: GPL-3.0-or-later
// The real Windows program checks a local update site at start-up (win32-update-test.sh signs and serves it),
// and a second program answers its boxes through window messages. For each case the program file is compared
// byte for byte afterwards: only a genuine newer version, for a per-user copy, ever replaces it.
// Usage: win32_update_test PROGRAM NEW_PROGRAM MODE_FILE WORK_FOLDER SERVER_LOG
#include "Check.h"
#include "WineDriver.h"
#include "Clock.h"
#include "ControlIds.h"

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <string>

using namespace zrv::win;
using zrv::test::Checks;

namespace {

Checks checks;



std::wstring textOf(HWND window)
{
    wchar_t text[4096] {};
    DWORD_PTR length = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &length);
    return std::wstring(text, length);
}

struct Program
{
    PROCESS_INFORMATION process {};
    HWND window = nullptr;
    HWND item(int id) const { return ::GetDlgItem(window, id); }
    bool running() const { return process.hProcess && ::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; }
};

// A main window of a process other than this one's program: the program the update started.
HWND findOtherMainWindow(DWORD notProcessId, DWORD& processId)
{
    HWND window = nullptr;
    while ((window = ::FindWindowExW(nullptr, window, MainWindowClass, nullptr))) {
        ::GetWindowThreadProcessId(window, &processId);
        if (processId != notProcessId)
            return window;
    }
    return nullptr;
}

Program start(const std::wstring& path)
{
    Program program;
    std::wstring commandLine = L"\"" + path + L"\" --dry-run";
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
            &program.process)) {
        checks.that("the program starts", false);
        return program;
    }
    // Shown, not merely made: a window still in its WM_CREATE has yet to set its time field to the present,
    // which would undo a time set meanwhile.
    waitFor([&] {
        program.window = findWindowOf(MainWindowClass, program.process.dwProcessId);
        return program.window && ::IsWindowVisible(program.window);
    }, 20000);
    checks.that("the program's window appears", program.window != nullptr);
    return program;
}

void end(Program& program)
{
    if (program.running()) {
        ::PostMessageW(program.item(Button3), BM_CLICK, 0, 0);
        if (::WaitForSingleObject(program.process.hProcess, 5000) != WAIT_OBJECT_0)
            ::TerminateProcess(program.process.hProcess, 99);
    }
    if (program.process.hProcess) {
        ::WaitForSingleObject(program.process.hProcess, 5000);
        ::CloseHandle(program.process.hProcess);
        ::CloseHandle(program.process.hThread);
    }
    program = {};
}

HWND findBox(DWORD processId)
{
    struct Search
    {
        DWORD processId;
        HWND found;
    } search { processId, nullptr };
    ::EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* wanted = reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            wchar_t name[32] {};
            ::GetClassNameW(window, name, 32);
            if (owner == wanted->processId && ::IsWindowVisible(window) && std::wstring(name) == L"#32770") {
                wanted->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The text of the program's next box, answered with button; empty when none came in time.
std::string answerBox(const Program& program, WPARAM button, int timeoutMs)
{
    HWND box = nullptr;
    if (!waitFor([&] { return (box = findBox(program.process.dwProcessId)) != nullptr; }, timeoutMs))
        return {};
    ::Sleep(100); // its text is set as it shows
    const std::string text = utf8(textOf(::GetDlgItem(box, 0xFFFF)));
    // In front of a modal box only posted messages are safe: the program's thread is inside the box's loop.
    ::PostMessageW(box, WM_COMMAND, button, 0);
    waitFor([&] { return !::IsWindow(box); }, 5000);
    return text;
}

void arm(const Program& program)
{
    SYSTEMTIME time {};
    ::GetLocalTime(&time);
    // Ten minutes on, away from midnight; the run ends long before.
    const std::int64_t now = (time.wHour * 3600LL + time.wMinute * 60LL + time.wSecond) * 1000;
    const std::int64_t target = std::min<std::int64_t>(now + 600'000, zrv::MsPerDay - 1000);
    time.wHour = static_cast<WORD>(target / 3'600'000);
    time.wMinute = static_cast<WORD>(target / 60'000 % 60);
    time.wSecond = static_cast<WORD>(target / 1000 % 60);
    void* remote = ::VirtualAllocEx(program.process.hProcess, nullptr, sizeof time, MEM_COMMIT, PAGE_READWRITE);
    ::WriteProcessMemory(program.process.hProcess, remote, &time, sizeof time, nullptr);
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(program.item(DateTimePicker1), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(remote),
        SMTO_ABORTIFHUNG, 5000, &result);
    ::VirtualFreeEx(program.process.hProcess, remote, 0, MEM_RELEASE);
    ::SendMessageTimeoutW(program.item(Button1), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
}


std::wstring programSource;
std::wstring newProgram;
std::wstring modeFile;
std::wstring workFolder;
std::wstring serverLog;

// How often the update site has served the information's signature: the last thing a check asks for.
std::size_t signaturesServed()
{
    const std::string log = contents(serverLog);
    const std::string line = "request /zrv_shutdown/update.php.sig\n";
    std::size_t count = 0;
    for (std::size_t at = 0; (at = log.find(line, at)) != std::string::npos; at += line.size())
        ++count;
    return count;
}

enum class Expect { Unchanged, Replaced };

struct Case
{
    const char* name;
    const char* mode; // the update site's
    bool asked; // the question comes
    const char* told; // in the box after "立即更新"; "" for none
    Expect file;
    bool armed = false;
    bool perMachine = false;
    bool restarts = false;
};

// What the checks look for in the boxes: the Chinese texts, or their English from the translation file.
struct Texts
{
    const char* question;
    const char* asks;
    const char* unchanged;
};
Texts texts { "发现新版本 1.99（当前版本 1.52）。", "现在下载并更新吗？", "程序没有任何改动。" };

void run(const Case& row)
{
    const std::string at = std::string(row.name) + ": ";
    const std::wstring folder = row.perMachine ? knownFolder(FOLDERID_ProgramFiles) + L"\\Zorvat update test"
                                               : workFolder + L"\\" + std::wstring(row.name, row.name + std::strlen(row.name));
    ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    const std::wstring path = folder + L"\\zrv_shutdown.exe";
    ::CopyFileW(programSource.c_str(), path.c_str(), FALSE);
    writeFile(modeFile, row.mode);
    const std::size_t signaturesBefore = signaturesServed();

    Program program = start(path);
    if (!program.window)
        return;
    if (row.armed) {
        arm(program);
        checks.that(at + "armed before the question", ::IsWindowEnabled(program.item(Button2)));
        // The site has held the information back until now (a "-late" mode).
        writeFile(modeFile, std::string(row.mode).substr(0, std::strlen(row.mode) - std::strlen("-late")));
    }
    if (!row.asked) {
        // Nothing can be asked before the check has its signature; once it has, a box would follow at once.
        checks.that(at + "the check fetches the signature",
            waitFor([&] { return signaturesServed() > signaturesBefore; }, 15000));
    }
    const std::string question = answerBox(program, IDYES, row.asked ? 15000 : 1500);
    if (!row.asked) {
        checks.equal(at + "nothing is asked or said", question, std::string());
    } else {
        checks.that(at + "the question names both versions: " + question,
            question.find(texts.question) == 0);
        checks.that(at + "the question gives the version's description",
            question.find("1.99 修正了和某些软件冲突导致关机失败的问题。") != std::string::npos);
        checks.that(at + "the question asks", question.find(texts.asks) != std::string::npos);
        // The restarted program would ask again: the site has nothing more to offer.
        writeFile(modeFile, "none");
    }
    if (*row.told) {
        const std::string told = answerBox(program, IDOK, 20000);
        checks.that(at + "the box says \"" + row.told + "\": " + told, told.find(row.told) != std::string::npos);
        checks.that(at + "an unchanged program says so",
            row.file == Expect::Replaced || told.find(texts.unchanged) != std::string::npos);
    }
    if (row.armed) {
        checks.that(at + "still running", program.running());
        checks.that(at + "still armed", ::IsWindowEnabled(program.item(Button2)) && !::IsWindowEnabled(program.item(Button1)));
        const std::wstring shown = textOf(program.item(lbl2));
        std::wstring later;
        waitFor([&] { return (later = textOf(program.item(lbl2))) != shown; }, 3000);
        checks.that(at + "still counting down: " + utf8(shown) + " then " + utf8(later), later != shown);
    }
    if (row.restarts) {
        checks.that(at + "the old version ends", ::WaitForSingleObject(program.process.hProcess, 10000) == WAIT_OBJECT_0);
        DWORD newProcess = 0;
        HWND restarted = nullptr;
        waitFor([&] { return (restarted = findOtherMainWindow(program.process.dwProcessId, newProcess)) != nullptr; }, 20000);
        checks.that(at + "the new version starts in its place", restarted != nullptr);
        Program again;
        again.window = restarted;
        again.process.hProcess = ::OpenProcess(PROCESS_ALL_ACCESS, FALSE, newProcess);
        wchar_t image[MAX_PATH] {};
        DWORD size = MAX_PATH;
        ::QueryFullProcessImageNameW(again.process.hProcess, 0, image, &size);
        checks.equal(at + "the new version runs from the program's file", utf8(image), utf8(path));
        // The new version clears what the update moved aside, once the version it replaced has ended.
        // "NAME.*" would match NAME itself: Windows' wildcards take ".*" to mean "any or no extension".
        std::wstring left;
        const auto leftBeside = [&] {
            for (const wchar_t* kind : { L".old-*", L".update-*" }) {
                WIN32_FIND_DATAW found {};
                const HANDLE search = ::FindFirstFileW((path + kind).c_str(), &found);
                if (search != INVALID_HANDLE_VALUE) {
                    left = found.cFileName;
                    ::FindClose(search);
                    return true;
                }
            }
            left.clear();
            return false;
        };
        checks.that(at + "the new version removes the replaced one's file", waitFor([&] { return !leftBeside(); }, 10000));
        checks.equal(at + "nothing is left beside the program", utf8(left), std::string());
        end(again);
    }
    checks.equal(at + "no box is left over", findBox(program.process.dwProcessId) == nullptr, true);
    end(program);
    const std::string expected = contents(row.file == Expect::Replaced ? newProgram : programSource);
    checks.that(at + (row.file == Expect::Replaced ? "the program file is the new version, byte for byte"
                                                   : "the program file is unchanged, byte for byte"),
        !expected.empty() && contents(path) == expected);
    if (row.perMachine) {
        ::DeleteFileW(path.c_str());
        ::RemoveDirectoryW(folder.c_str());
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 6 && !(argc == 7 && std::wstring(argv[6]) == L"en_US")) {
        std::printf("usage: win32_update_test PROGRAM NEW_PROGRAM MODE_FILE WORK_FOLDER SERVER_LOG [en_US]\n");
        return 2;
    }
    programSource = argv[1];
    newProgram = argv[2];
    modeFile = argv[3];
    workFolder = argv[4];
    serverLog = argv[5];
    const Case cases[] = {
        { "no newer version", "rollback", false, "", Expect::Unchanged },
        { "information signed for other information", "foreign", false, "", Expect::Unchanged },
        { "a tampered file", "tampered", true, "与更新信息不符", Expect::Unchanged },
        { "an endless download", "endless", true, "比更新信息所说的大", Expect::Unchanged },
        { "a stalled download", "stall", true, "超时", Expect::Unchanged },
        { "installed for every user", "genuine", true, "请用新版本的安装程序更新", Expect::Unchanged, false, true },
        { "accepted while armed", "genuine-late", true, "新版本已安装，将在下次启动时生效。", Expect::Replaced, true },
        { "genuine", "genuine", true, "", Expect::Replaced, false, false, true },
    };
    // In English, one case, whose boxes use texts of both programs and one of the Windows program's own.
    const Case english[] = {
        { "installed for every user, in English", "genuine", true,
            "Cannot update automatically: the program is installed for all users of this computer",
            Expect::Unchanged, false, true },
    };
    const bool inEnglish = argc == 7;
    if (inEnglish)
        texts = { "A new version 1.99 is available (this is version 1.52).", "Download and update now?",
            "The program was not changed." };
    for (const Case& row : inEnglish ? std::span<const Case>(english) : std::span<const Case>(cases)) {
        const auto began = std::chrono::steady_clock::now();
        run(row);
        std::printf("-- %s: %lld ms\n", row.name,
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - began).count()));
        std::fflush(stdout);
    }
    return checks.finish();
}
