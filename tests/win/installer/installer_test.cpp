// SPDX-License-Identifier: GPL-3.0-or-later
// The installer, run as an administrator would run it (/S) in a wine prefix that has never seen the program:
// what it puts in place (the program, the uninstaller, the Start-menu shortcut, the entry in "Apps"), a newer
// version over an older one (in the same folder and in another), and the uninstaller by the entry's own
// QuietUninstallString. Run by installer-test.sh.
// Usage: installer_test PROGRAM OLD_SETUP OLD_VERSION NEW_SETUP NEW_VERSION
#include "Check.h"
#include "WineDriver.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <string>

using zrv::test::Checks;

namespace {

Checks checks;
const wchar_t* const UninstallKeys = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t* const OurKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zrv_shutdown";
const std::wstring ProductName = L"Zorvat定时关机";




bool exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::set<std::string> filesIn(const std::wstring& folder)
{
    std::set<std::string> names;
    WIN32_FIND_DATAW found {};
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.insert(utf8(name));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

std::wstring registryText(const wchar_t* key, const wchar_t* name)
{
    wchar_t value[1024] {};
    DWORD size = sizeof value;
    if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"(missing)";
    return value;
}

DWORD registryNumber(const wchar_t* key, const wchar_t* name)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return 0;
    return value;
}

bool keyExists(const wchar_t* key)
{
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(opened);
    return true;
}

// How many entries in "Apps" are this program, whatever their key.
int entriesNamedProduct()
{
    HKEY keys = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, UninstallKeys, 0, KEY_READ, &keys) != ERROR_SUCCESS)
        return 0;
    int count = 0;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        if (::RegEnumKeyExW(keys, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::wstring key = std::wstring(UninstallKeys) + L"\\" + name;
        if (registryText(key.c_str(), L"DisplayName") == ProductName)
            ++count;
    }
    ::RegCloseKey(keys);
    return count;
}

// Runs a command line and waits for it; its exit code, or -1.
long run(std::wstring commandLine, int timeoutMs = 60000)
{
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return static_cast<long>(code);
}

// The installed program, running as the user left it: started, and on the screen once its window shows.
struct Running
{
    PROCESS_INFORMATION process {};

    explicit Running(const std::wstring& program)
    {
        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        std::wstring commandLine = L"\"" + program + L"\"";
        if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                &process))
            return;
        ::WaitForInputIdle(process.hProcess, 20000);
        waitFor([this] { return hasWindow(); }, 20000);
    }
    ~Running()
    {
        if (!process.hProcess)
            return;
        ::TerminateProcess(process.hProcess, 0);
        ::WaitForSingleObject(process.hProcess, 10000);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
    }
    bool hasWindow() const
    {
        struct Search
        {
            DWORD id;
            bool found = false;
        } search { process.dwProcessId };
        ::EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* search = reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                if (owner == search->id && ::IsWindowVisible(window))
                    search->found = true;
                return !search->found;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
};

std::wstring shortcutTarget(const std::wstring& link)
{
    IShellLinkW* shellLink = nullptr;
    if (::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
            reinterpret_cast<void**>(&shellLink)) != S_OK)
        return L"(no shell link)";
    std::wstring target = L"(unreadable)";
    IPersistFile* file = nullptr;
    if (shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)) == S_OK) {
        wchar_t path[MAX_PATH] {};
        if (file->Load(link.c_str(), STGM_READ) == S_OK && shellLink->GetPath(path, MAX_PATH, nullptr, 0) == S_OK)
            target = path;
        file->Release();
    }
    shellLink->Release();
    return target;
}

struct Installation
{
    std::wstring folder;
    std::wstring program() const { return folder + L"\\zrv_shutdown.exe"; }
    std::wstring uninstaller() const { return folder + L"\\uninstall.exe"; }
};

std::wstring programPath;
std::wstring shortcut;

// Everything an installation of version must have, in folder.
void checkInstalled(const std::string& when, const Installation& installed, const std::wstring& version)
{
    const std::string at = when + ": ";
    checks.that(at + "the program is the one built", contents(installed.program()) == contents(programPath));
    checks.equal(at + "the folder holds the program and its uninstaller, nothing else", filesIn(installed.folder).size(), 2u);
    checks.that(at + "the uninstaller is there", exists(installed.uninstaller()));
    checks.that(at + "the Start-menu shortcut is there", exists(shortcut));
    checks.equal(at + "the shortcut starts the program", utf8(shortcutTarget(shortcut)), utf8(installed.program()));
    struct Row
    {
        const wchar_t* name;
        std::wstring expected;
    };
    const Row rows[] = {
        { L"DisplayName", ProductName },
        { L"DisplayVersion", version },
        { L"Publisher", L"Zorvat" },
        { L"DisplayIcon", installed.program() + L",0" },
        { L"InstallLocation", installed.folder },
        { L"UninstallString", L"\"" + installed.uninstaller() + L"\"" },
        { L"QuietUninstallString", L"\"" + installed.uninstaller() + L"\" /S" },
    };
    for (const Row& row : rows)
        checks.equal(at + "entry's " + utf8(row.name), utf8(registryText(OurKey, row.name)), utf8(row.expected));
    // In KiB, as "Apps" shows it: the program and the uninstaller, within a KiB per file of the truth.
    const auto size = [](const std::wstring& path) {
        WIN32_FILE_ATTRIBUTE_DATA data {};
        ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
        return static_cast<long>(data.nFileSizeLow / 1024);
    };
    const long expectedKiB = size(installed.program()) + size(installed.uninstaller());
    const long estimated = static_cast<long>(registryNumber(OurKey, L"EstimatedSize"));
    checks.that(at + "EstimatedSize " + std::to_string(estimated) + " KiB is the installation's "
            + std::to_string(expectedKiB) + " KiB",
        estimated >= expectedKiB && estimated <= expectedKiB + 2);
    checks.equal(at + "one entry in Apps", entriesNamedProduct(), 1);
}

void checkNothingLeft(const std::string& when, const Installation& installed)
{
    checks.that(when + ": the folder is gone", !exists(installed.folder));
    checks.that(when + ": the shortcut is gone", !exists(shortcut));
    checks.that(when + ": the entry is gone", !keyExists(OurKey));
    checks.equal(when + ": no entry in Apps", entriesNamedProduct(), 0);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 6) {
        std::printf("usage: installer_test PROGRAM OLD_SETUP OLD_VERSION NEW_SETUP NEW_VERSION\n");
        return 2;
    }
    programPath = argv[1];
    const std::wstring oldSetup = argv[2], oldVersion = argv[3], newSetup = argv[4], newVersion = argv[5];
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const Installation perUser { knownFolder(FOLDERID_LocalAppData) + L"\\Programs\\zrv_shutdown" };
    const Installation elsewhere { knownFolder(FOLDERID_LocalAppData) + L"\\Zorvat elsewhere" };
    shortcut = knownFolder(FOLDERID_Programs) + L"\\" + ProductName + L".lnk";

    checkNothingLeft("a fresh prefix", perUser);

    checks.equal("the older version installs silently", run(L"\"" + oldSetup + L"\" /S"), 0L);
    checkInstalled("older version", perUser, oldVersion);

    // While the program runs, neither the installer nor the uninstaller touches it: they say so and fail.
    {
        const Running running(perUser.program());
        checks.that("the installed program runs", running.hasWindow());
        checks.equal("the installer refuses while the program runs", run(L"\"" + newSetup + L"\" /S"), 2L);
        checks.equal("the uninstaller refuses while the program runs",
            run(L"\"" + perUser.uninstaller() + L"\" /S _?=" + perUser.folder), 2L);
    }
    checkInstalled("older version, after the refusals", perUser, oldVersion);

    // What the program's updater leaves while a replaced version still runs: the next version clears it.
    writeFile(perUser.program() + L".old-1234", "replaced");
    checks.equal("the newer version installs silently over it", run(L"\"" + newSetup + L"\" /S"), 0L);
    checkInstalled("newer over older, same folder", perUser, newVersion);

    // Into another folder (/D, as the directory page would choose): the older one goes.
    checks.equal("an older version installs into another folder",
        run(L"\"" + oldSetup + L"\" /S /D=" + elsewhere.folder), 0L);
    checkInstalled("older version elsewhere", elsewhere, oldVersion);
    checks.that("the first folder was removed", !exists(perUser.folder));
    checks.equal("the newer version installs into the default folder",
        run(L"\"" + newSetup + L"\" /S /D=" + perUser.folder), 0L);
    checkInstalled("newer over older, another folder", perUser, newVersion);
    checks.that("the older version's folder was removed", !exists(elsewhere.folder));

    // As an administrator's tool would: the entry's own quiet command. The uninstaller hands over to a copy of
    // itself (so that it can delete its own file) and returns at once: wait for its work instead.
    const std::wstring quiet = registryText(OurKey, L"QuietUninstallString");
    checks.equal("the quiet uninstall runs", run(quiet), 0L);
    waitFor([&] { return !keyExists(OurKey) && !exists(perUser.folder); }, 15000);
    checkNothingLeft("after uninstalling", perUser);

    ::CoUninitialize();
    return checks.finish();
}
