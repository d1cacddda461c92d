// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows power-off on a table of recording stand-ins for the system's calls: which calls are made, in
// which order and with which arguments, and what is reported when Windows refuses one. On wine, the real
// table is also used for the calls that cannot switch anything off.
#include "Check.h"
#include "PowerOff.h"
#include "WinApi.h"

#include <cstdio>
#include <cwctype>
#include <string>
#include <vector>

using zrv::PowerResult;
using zrv::WinApi;
using zrv::test::Checks;

namespace {

// How the stand-ins answer. An error code of 0 means the call succeeds; otherwise it fails with that code
// as the last error, the way Windows reports refusals.
struct Script
{
    bool versionFails = false;
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    // These three fail the calls that enable the privilege; a failure cuts off the calls after it,
    // as the rows in enablingThePrivilege show.
    DWORD openTokenError = 0;
    DWORD lookupError = 0;
    DWORD adjustError = 0;
    // The last error that a successful AdjustTokenPrivileges leaves: ERROR_NOT_ALL_ASSIGNED when the
    // account does not hold the privilege.
    DWORD adjustLastError = ERROR_SUCCESS;
    // The two shutdown requests; requestPowerOff reports a refusal only when every request it made
    // was refused.
    DWORD initiateError = 0;
    DWORD exitError = 0;
};

// Only compared by tokenName, so a recorded "token" shows that the backend passed on the handle
// fakeOpenProcessToken gave it.
HANDLE const FakeToken = reinterpret_cast<HANDLE>(0x7e57);
// fakeAdjustTokenPrivileges names an entry SeShutdownPrivilege only when both parts match this,
// which proves the looked-up LUID was passed on unchanged.
constexpr LUID FakeShutdownLuid { 19, 7 };
// Error codes with the customer bit set have no text in the stand-in FormatMessageW.
constexpr DWORD CodeWithoutText = 0x20000001;

// Everything one backend call left behind; reset replaces it before each row, so nothing carries
// over between rows.
struct Recorder
{
    Script script;
    std::vector<std::string> calls;
    // Kept apart from the text lines so runRows can look for a reboot bit directly.
    std::vector<UINT> exitFlags;
    std::vector<BOOL> rebootArguments;
    // The raw message bytes of the last InitiateSystemShutdownA, empty when the message pointer
    // was null.
    std::string messageBytes;
};

Recorder recorder;

// Success leaves the last error untouched; only a failure sets it, the way the real calls report
// refusals.
BOOL answer(DWORD error)
{
    if (error == 0)
        return TRUE;
    ::SetLastError(error);
    return FALSE;
}

// 32 chars hold "0x" plus the at most 16 digits of a 64-bit value; for example, access 0x28 prints
// as "0x28".
std::string hex(std::uintptr_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// The pseudo-handle of GetCurrentProcess is named, so OpenToken matches only when the backend
// opens its own process.
std::string processName(HANDLE process)
{
    return process == ::GetCurrentProcess() ? "this process" : hex(reinterpret_cast<std::uintptr_t>(process));
}

std::string tokenName(HANDLE token)
{
    return token == FakeToken ? "token" : hex(reinterpret_cast<std::uintptr_t>(token));
}

// The first call only measures; the second fills. If the measuring call fails, it returns 0 and
// the result is empty.
std::string toUtf8(const std::wstring& text)
{
    const int size = ::WideCharToMultiByte(
        CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(
        CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

std::wstring fromUtf8(const std::string& text)
{
    // With MB_ERR_INVALID_CHARS, invalid UTF-8 gives size 0 and an empty string, which
    // refusalWithTheSystemsText's non-empty check then catches.
    const int size = ::MultiByteToWideChar(
        CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(
        CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

// The message as the user will read it: the bytes decoded as code page 936, or the bytes in hex if they are
// not valid there.
std::string decoded936(const char* message)
{
    // A null message is recorded rather than dereferenced.
    if (!message)
        return "no message";
    const std::string bytes(message);
    const int size = ::MultiByteToWideChar(
        936, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    // Also taken for an empty message: a length of 0 converts to nothing, leaving just the heading
    // with no bytes after it.
    if (size <= 0) {
        std::string text = "bytes not valid in code page 936:";
        for (const char byte : bytes)
            text += ' ' + hex(static_cast<unsigned char>(byte));
        return text;
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(
        936, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), wide.data(), size);
    // Quoted so the Initiate constant can match the whole decoded message exactly.
    return '"' + toUtf8(wide) + "\" in code page 936";
}

BOOL WINAPI fakeGetVersionExA(LPOSVERSIONINFOA info)
{
    // The size field is recorded, so GetVersion pins it to 148, the size of OSVERSIONINFOA: five
    // DWORDs (20 bytes) plus a 128-char buffer.
    recorder.calls.push_back("GetVersionExA(size " + std::to_string(info->dwOSVersionInfoSize) + ")");
    if (recorder.script.versionFails)
        return answer(ERROR_INVALID_PARAMETER);
    // Only the platform id is written; the backend reads nothing else from the struct.
    info->dwPlatformId = recorder.script.platformId;
    return TRUE;
}

BOOL WINAPI fakeOpenProcessToken(HANDLE process, DWORD access, PHANDLE token)
{
    // The Open call expects 0x28, which is TOKEN_ADJUST_PRIVILEGES (0x20) combined with
    // TOKEN_QUERY (0x8).
    recorder.calls.push_back("OpenProcessToken(" + processName(process) + ", " + hex(access) + ")");
    if (recorder.script.openTokenError != 0)
        return answer(recorder.script.openTokenError);
    *token = FakeToken;
    return TRUE;
}

BOOL WINAPI fakeLookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, PLUID luid)
{
    recorder.calls.push_back(std::string("LookupPrivilegeValueA(")
        + (systemName ? systemName : "local system") + ", " + (name ? name : "no name") + ")");
    if (recorder.script.lookupError != 0)
        return answer(recorder.script.lookupError);
    *luid = FakeShutdownLuid;
    return TRUE;
}

BOOL WINAPI fakeAdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState,
    DWORD bufferLength, PTOKEN_PRIVILEGES previousState, PDWORD returnLength)
{
    std::string privileges = "no privileges";
    // Lists every entry, so an extra privilege or wrong attributes would change the text; Adjust
    // expects one entry with attributes 2, SE_PRIVILEGE_ENABLED.
    if (newState) {
        privileges = std::to_string(newState->PrivilegeCount) + " privilege";
        for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
            const LUID_AND_ATTRIBUTES& entry = newState->Privileges[i];
            const bool shutdown = entry.Luid.LowPart == FakeShutdownLuid.LowPart
                && entry.Luid.HighPart == FakeShutdownLuid.HighPart;
            privileges += std::string(" ") + (shutdown ? "SeShutdownPrivilege" : "another privilege")
                + " attributes " + std::to_string(entry.Attributes);
        }
    }
    // Records the buffer length and which optional pointers were given; Adjust expects length 0,
    // no previous-state buffer, but a place for the length.
    recorder.calls.push_back("AdjustTokenPrivileges(" + tokenName(token) + ", disable all "
        + std::to_string(disableAll) + ", " + privileges + ", buffer length " + std::to_string(bufferLength)
        + ", " + (previousState ? "a previous-state buffer" : "no previous-state buffer") + ", "
        + (returnLength ? "a place for the length" : "no place for the length") + ")");
    // A hard failure returns FALSE before adjustLastError is applied.
    if (recorder.script.adjustError != 0)
        return answer(recorder.script.adjustError);
    ::SetLastError(recorder.script.adjustLastError);
    return TRUE;
}

BOOL WINAPI fakeCloseHandle(HANDLE handle)
{
    // Recorded so the rows can check that the token is closed after a failed lookup or adjustment,
    // and that nothing is closed when OpenProcessToken failed.
    recorder.calls.push_back("CloseHandle(" + tokenName(handle) + ")");
    return TRUE;
}

BOOL WINAPI fakeInitiateSystemShutdownA(LPSTR machine, LPSTR message, DWORD timeout, BOOL force, BOOL reboot)
{
    recorder.calls.push_back(std::string("InitiateSystemShutdownA(") + (machine ? machine : "local machine")
        + ", " + decoded936(message) + ", time-out " + std::to_string(timeout) + ", force "
        + std::to_string(force) + ", reboot " + std::to_string(reboot) + ")");
    // Kept raw as well as in the text, so runRows can check that no reboot was asked for.
    recorder.rebootArguments.push_back(reboot);
    recorder.messageBytes = message ? message : "";
    return answer(recorder.script.initiateError);
}

BOOL WINAPI fakeExitWindowsEx(UINT flags, DWORD reason)
{
    // Exit expects 0x1d: EWX_SHUTDOWN 0x1 + EWX_FORCE 0x4 + EWX_POWEROFF 0x8 + EWX_FORCEIFHUNG
    // 0x10, with no EWX_REBOOT.
    recorder.calls.push_back("ExitWindowsEx(" + hex(flags) + ", reason " + std::to_string(reason) + ")");
    recorder.exitFlags.push_back(flags);
    return answer(recorder.script.exitError);
}

// A stand-in with its own Chinese texts, so that the conversion to UTF-8 and the order of several texts
// can be checked; the real texts are wine's own and not checked word for word.
std::string fakeTextOf(DWORD code)
{
    // The code number is embedded, so each message shows which error it explains and in which
    // order several were joined.
    return "第" + std::to_string(code) + "号错误的说明。";
}

DWORD WINAPI fakeFormatMessageW(DWORD flags, LPCVOID, DWORD code, DWORD, LPWSTR buffer, DWORD size, va_list*)
{
    // Texts are served only for FORMAT_MESSAGE_FROM_SYSTEM into a caller's buffer; codes with bit
    // 0x20000000 answer ERROR_MR_MID_NOT_FOUND, so CodeWithoutText (0x20000000 + 1 = 536870913)
    // yields "Windows has no text for error 536870913".
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER)
        || (code & 0x20000000) != 0) {
        ::SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    // Ends with CRLF like system texts; the rows expect the reported message without it.
    const std::wstring text = fromUtf8(fakeTextOf(code)) + L"\r\n";
    // The terminator needs room too; a buffer that is too small fails with
    // ERROR_INSUFFICIENT_BUFFER and 0, as FormatMessageW does.
    if (text.size() + 1 > size) {
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = L'\0';
    // The count excludes the terminator, matching FormatMessageW.
    return static_cast<DWORD>(text.size());
}

// Positional, so the order must follow WinApi's fields; GetCurrentProcess is the real one, whose
// pseudo-handle processName recognises.
const WinApi FakeApi { &fakeGetVersionExA, &::GetCurrentProcess, &fakeOpenProcessToken,
    &fakeLookupPrivilegeValueA, &fakeAdjustTokenPrivileges, &fakeCloseHandle, &fakeInitiateSystemShutdownA,
    &fakeExitWindowsEx, &fakeFormatMessageW };

// The real system's text.
const WinApi SystemTextApi = [] {
    WinApi api = FakeApi;
    api.FormatMessageW = &::FormatMessageW;
    return api;
}();

void reset(const Script& script)
{
    recorder = Recorder();
    recorder.script = script;
}

std::string joined(const std::vector<std::string>& calls)
{
    // Each call goes on an indented line so a failed check prints a readable list; no calls give "
    // none", which preparingMakesNoCalls compares against.
    std::string text;
    for (const std::string& call : calls)
        text += "\n    " + call;
    return text.empty() ? " none" : text;
}

// The calls as they must be made.
const std::string GetVersion = "GetVersionExA(size 148)";
const std::string OpenToken = "OpenProcessToken(this process, 0x28)";
const std::string Lookup = "LookupPrivilegeValueA(local system, SeShutdownPrivilege)";
const std::string Adjust
    = "AdjustTokenPrivileges(token, disable all 0, 1 privilege SeShutdownPrivilege attributes 2, "
      "buffer length 0, no previous-state buffer, a place for the length)";
const std::string CloseToken = "CloseHandle(token)";
// The message must decode under code page 936 to zrv::ShutdownMessage, with no delay, forced, and
// no reboot.
const std::string Initiate = std::string("InitiateSystemShutdownA(local machine, \"") + zrv::ShutdownMessage
    + "\" in code page 936, time-out 0, force 1, reboot 0)";
const std::string Exit = "ExitWindowsEx(0x1d, reason 0)";

// A call of the backend on the stand-ins: the calls it makes, and what it reports (no error name: success).
struct CallRow
{
    const char* name;
    Script script;
    std::vector<std::string> calls;
    std::string errorName;
    std::string message;
    // Checked only for rows with an error name; success rows leave it at its default.
    PowerResult::Kind kind = PowerResult::Kind::Error; // of a refusal
};

void runRows(Checks& check, const std::string& what, PowerResult (zrv::PowerOff::*operation)(),
    const std::vector<CallRow>& rows)
{
    // Each row builds a fresh backend, so nothing it learned in one row, such as the family,
    // reaches the next.
    for (const CallRow& row : rows) {
        reset(row.script);
        const PowerResult result = (*zrv::createWindowsPowerOff(FakeApi).*operation)();
        const std::string name = what + ", " + row.name;
        check.equal(name + ": calls", joined(recorder.calls), joined(row.calls));
        // A result counts as ok exactly when the row expects no error name.
        check.equal(name + ": ok", result.ok(), row.errorName.empty());
        check.equal(name + ": error name", result.errorName, row.errorName);
        check.equal(name + ": message", result.message, row.message);
        if (!row.errorName.empty())
            check.equal(name + ": kind", static_cast<int>(result.kind), static_cast<int>(row.kind));
        // Every recorded ExitWindowsEx flag and InitiateSystemShutdownA argument is checked, so a
        // reboot in any call fails the row.
        bool reboot = false;
        for (UINT flags : recorder.exitFlags)
            reboot = reboot || (flags & EWX_REBOOT) != 0;
        for (BOOL argument : recorder.rebootArguments)
            reboot = reboot || argument != FALSE;
        check.that(name + ": no reboot asked for", !reboot);
    }
}

void platformFamily(Checks& check)
{
    struct Row
    {
        const char* name;
        Script script;
        std::string family;
    };
    const std::vector<Row> rows {
        { "NT family", { .platformId = VER_PLATFORM_WIN32_NT }, "NT" },
        { "consumer family", { .platformId = VER_PLATFORM_WIN32_WINDOWS }, "WIN9X" },
        { "Win32s", { .platformId = VER_PLATFORM_WIN32s }, "" },
        { "an unknown platform", { .platformId = 3 }, "" },
        { "GetVersionExA failing", { .versionFails = true }, "" },
    };
    for (const Row& row : rows) {
        reset(row.script);
        const std::string family = zrv::createWindowsPowerOff(FakeApi)->family();
        check.equal(std::string("family of ") + row.name, family, row.family);
        // Asking the family makes exactly one GetVersionExA call and nothing else, whatever it
        // answers.
        check.equal(
            std::string("family of ") + row.name + ": calls", joined(recorder.calls), joined({ GetVersion }));
    }
}

void enablingThePrivilege(Checks& check)
{
    // These rows show that the token is closed whenever it was opened, and that a refused token
    // stops canPowerOff at once.
    const std::vector<CallRow> rows {
        { "privilege enabled", {}, { OpenToken, Lookup, Adjust, CloseToken }, "", "" },
        { "token refused: nothing more", { .openTokenError = ERROR_ACCESS_DENIED }, { OpenToken },
            "OpenProcessToken: error 5", fakeTextOf(5), PowerResult::Kind::AccessDenied },
        { "lookup failing: AdjustTokenPrivileges not called", { .lookupError = ERROR_NO_SUCH_PRIVILEGE },
            { OpenToken, Lookup, CloseToken }, "LookupPrivilegeValueA: error 1313", fakeTextOf(1313) },
        { "adjusting refused", { .adjustError = ERROR_INVALID_HANDLE },
            { OpenToken, Lookup, Adjust, CloseToken }, "AdjustTokenPrivileges: error 6", fakeTextOf(6) },
        { "privilege not held, which AdjustTokenPrivileges answers with success",
            { .adjustLastError = ERROR_NOT_ALL_ASSIGNED }, { OpenToken, Lookup, Adjust, CloseToken },
            "AdjustTokenPrivileges: error 1300", fakeTextOf(1300), PowerResult::Kind::AccessDenied },
        { "an error without a text", { .lookupError = CodeWithoutText }, { OpenToken, Lookup, CloseToken },
            "LookupPrivilegeValueA: error 536870913", "Windows has no text for error 536870913" },
    };
    // The member pointer lets one runner drive both canPowerOff and requestPowerOff.
    runRows(check, "privilege", &zrv::PowerOff::canPowerOff, rows);
}

void shuttingDown(Checks& check)
{
    const std::vector<std::string> ntCalls { GetVersion, OpenToken, Lookup, Adjust, CloseToken, Initiate,
        Exit };
    // These rows show that one accepted request is enough for success; when all are refused, the
    // error names are joined with "; " and the texts with newlines in call order, and the
    // privilege failure from AdjustTokenPrivileges goes first.
    const std::vector<CallRow> rows {
        { "NT: privilege enabled, then both requests", {}, ntCalls, "", "" },
        { "consumer family: only ExitWindowsEx", { .platformId = VER_PLATFORM_WIN32_WINDOWS },
            { GetVersion, Exit }, "", "" },
        { "unknown platform: only ExitWindowsEx", { .platformId = 3 }, { GetVersion, Exit }, "", "" },
        { "GetVersionExA failing: only ExitWindowsEx", { .versionFails = true }, { GetVersion, Exit }, "",
            "" },
        { "NT, lookup failing: no AdjustTokenPrivileges, requests made all the same",
            { .lookupError = ERROR_NO_SUCH_PRIVILEGE },
            { GetVersion, OpenToken, Lookup, CloseToken, Initiate, Exit }, "", "" },
        { "NT, token refused: requests made all the same", { .openTokenError = ERROR_ACCESS_DENIED },
            { GetVersion, OpenToken, Initiate, Exit }, "", "" },
        { "NT, InitiateSystemShutdownA refused, ExitWindowsEx accepted",
            { .initiateError = ERROR_ACCESS_DENIED }, ntCalls, "", "" },
        { "NT, ExitWindowsEx refused as the shutdown is under way",
            { .exitError = ERROR_SHUTDOWN_IN_PROGRESS }, ntCalls, "", "" },
        { "NT, both requests refused",
            { .initiateError = ERROR_PRIVILEGE_NOT_HELD, .exitError = ERROR_ACCESS_DENIED }, ntCalls,
            "InitiateSystemShutdownA: error 1314; ExitWindowsEx: error 5",
            fakeTextOf(1314) + "\n" + fakeTextOf(5), PowerResult::Kind::AccessDenied },
        { "NT, privilege not held and both requests refused",
            { .adjustLastError = ERROR_NOT_ALL_ASSIGNED,
                .initiateError = ERROR_PRIVILEGE_NOT_HELD,
                .exitError = ERROR_PRIVILEGE_NOT_HELD },
            ntCalls,
            "AdjustTokenPrivileges: error 1300; InitiateSystemShutdownA: error 1314; "
            "ExitWindowsEx: error 1314",
            fakeTextOf(1300) + "\n" + fakeTextOf(1314) + "\n" + fakeTextOf(1314), PowerResult::Kind::AccessDenied },
        { "consumer family, ExitWindowsEx refused",
            { .platformId = VER_PLATFORM_WIN32_WINDOWS, .exitError = ERROR_ACCESS_DENIED },
            { GetVersion, Exit }, "ExitWindowsEx: error 5", fakeTextOf(5), PowerResult::Kind::AccessDenied },
    };
    // The same runner and checks as the privilege rows, including the reboot check.
    runRows(check, "shutdown", &zrv::PowerOff::requestPowerOff, rows);
}

// Getting ready ahead of the target asks nothing of the system: the request needs nothing looked up.
void preparingMakesNoCalls(Checks& check)
{
    reset({});
    zrv::createWindowsPowerOff(FakeApi)->prepare();
    check.equal("prepare: calls", joined(recorder.calls), std::string(" none"));
}

// The message bytes themselves, not only what code page 936 makes of them.
void messageIsGbk(Checks& check)
{
    reset({});
    // The result is ignored; only the recorded bytes matter here.
    zrv::createWindowsPowerOff(FakeApi)->requestPowerOff();
    check.equal("message bytes", recorder.messageBytes,
        std::string("\xB9\xD8\xBB\xFA\xCC\xE1\xCA\xBE\xA3\xBA\xCA\xB1\xBC\xE4\xB5\xBD"));
}

// A refusal reaches the user with the text that Windows (here: wine) has for it, converted to UTF-8.
void refusalWithTheSystemsText(Checks& check)
{
    // The consumer family makes ExitWindowsEx the only request, so exactly one error and one
    // system text are reported.
    reset({ .platformId = VER_PLATFORM_WIN32_WINDOWS, .exitError = ERROR_ACCESS_DENIED });
    const PowerResult result = zrv::createWindowsPowerOff(SystemTextApi)->requestPowerOff();
    check.equal("system's text: ok", result.ok(), false);
    check.equal("system's text: error name", result.errorName, std::string("ExitWindowsEx: error 5"));

    wchar_t buffer[1024];
    // FORMAT_MESSAGE_IGNORE_INSERTS keeps the text raw, and the length returned excludes the
    // terminator.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        ERROR_ACCESS_DENIED, 0, buffer, 1024, nullptr);
    const std::wstring system(buffer, length);
    const std::wstring reported = fromUtf8(result.message);
    check.that("system's text: Windows has a text for the error", !system.empty());
    check.that("system's text: a message is reported", !reported.empty());
    // The system's text, less the line break it ends with.
    bool onlySpaceLeft = system.compare(0, reported.size(), reported) == 0;
    // The loop stops at the first character that is not whitespace.
    for (std::size_t i = reported.size(); onlySpaceLeft && i < system.size(); ++i)
        onlySpaceLeft = std::iswspace(system[i]) != 0;
    check.that("system's text: the message is the system's text \"" + result.message + "\"", onlySpaceLeft);
}

// The real calls that cannot switch anything off; the requests themselves are never made for real.
void realSystem(Checks& check)
{
    // The real table, on which only family and canPowerOff are called; requestPowerOff is never
    // called here.
    const std::unique_ptr<zrv::PowerOff> power = zrv::createSystemPowerOff();
    check.equal("real system: family", power->family(), std::string("NT"));
    const PowerResult privilege = power->canPowerOff();
    // The error name and message go into the check's name, so a failure shows why the privilege
    // was refused.
    check.that("real system: privilege enabled (" + privilege.errorName + " " + privilege.message + ")",
        privilege.ok());
}

} // namespace

int main()
{
    Checks check;
    platformFamily(check);
    enablingThePrivilege(check);
    shuttingDown(check);
    preparingMakesNoCalls(check);
    messageIsGbk(check);
    refusalWithTheSystemsText(check);
    realSystem(check);
    // The exit status comes from finish, which ends the run after all the groups above have been
    // checked.
    return check.finish();
}
