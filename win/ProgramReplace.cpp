// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramReplace.h"

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <cwctype>
#include <vector>

namespace zrv::win {

namespace {

// The one file name that may be written over, compared with a lowercased name so that the case of
// the path does not matter.
constexpr std::wstring_view ProgramName = L"zrv_shutdown.exe";

// Lowercases with towlower, one character at a time, so that path prefixes and file names compare
// without regard to case, as Windows paths do.
std::wstring lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

// The full, long form of a path, so that prefixes compare (no 8.3 names, no "..").
std::wstring normalized(const std::wstring& path)
{
    // If GetFullPathNameW fails, the path is returned as given. The long form is used only when
    // GetLongPathNameW succeeded and fit the buffer; otherwise the full form is kept.
    wchar_t full[MAX_PATH * 2] {};
    if (!::GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr))
        return path;
    wchar_t longer[MAX_PATH * 2] {};
    const DWORD length = ::GetLongPathNameW(full, longer, MAX_PATH * 2);
    return length > 0 && length < MAX_PATH * 2 ? std::wstring(longer) : std::wstring(full);
}

// KF_FLAG_DONT_VERIFY gives the folder's path even if it does not exist. The string is freed
// whether or not the call succeeded, and CoTaskMemFree does nothing on null.
std::wstring knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::wstring result;
    if (::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path) == S_OK)
        result = path;
    ::CoTaskMemFree(path);
    return result;
}

// Folders whose programs every user runs: an administrator installed them, and the installer updates them.
bool isPerMachine(const std::wstring& program)
{
    // The program and each folder go through the same normalizing and lowercasing, so an 8.3 or
    // differently cased spelling of Program Files still matches.
    const std::wstring path = lower(normalized(program));
    for (const KNOWNFOLDERID& id : { FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86, FOLDERID_ProgramFilesX64,
             FOLDERID_ProgramFilesCommon, FOLDERID_Windows }) {
        const std::wstring folder = knownFolder(id);
        // A folder the shell cannot name on this system is skipped rather than compared.
        if (folder.empty())
            continue;
        // The trailing backslash keeps "c:\program files extra\..." from counting as inside
        // "c:\program files".
        const std::wstring prefix = lower(normalized(folder)) + L"\\";
        if (path.starts_with(prefix))
            return true;
    }
    return false;
}

std::wstring fileName(const std::wstring& path)
{
    // Splits at the last backslash or slash; a path with neither is all name.
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring folderOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    // A bare file name lies in the current folder, ".".
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// Windows' own texts follow the system's language, which need not be the user's: the common cases in ours.
std::wstring errorText(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return L"权限不够";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return L"磁盘空间不足";
    case ERROR_WRITE_PROTECT:
        return L"磁盘是写保护的";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return L"文件正在使用中";
    default:
        // Any other code is shown as its number, e.g. "系统错误 87".
        return L"系统错误 " + std::to_wstring(error);
    }
}

bool writeAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        // Writes at most 1 MiB (1 << 20) per call, so the count always fits a DWORD. A partial
        // write just removes what was written and loops again; a zero-byte write counts as failure
        // so the loop cannot spin.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

std::wstring uniqueSuffix()
{
    // Process id and milliseconds since boot, e.g. "4120-98765432". Two instances differ in
    // process id, and CREATE_NEW below refuses a name that is already taken.
    return std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount64());
}

} // namespace

std::wstring runningProgramPath()
{
    // Starts at MAX_PATH and doubles. A length equal to the buffer size means the path was cut, so
    // it retries larger; zero means failure and gives an empty string.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size())
            return std::wstring(path.data(), length);
        path.resize(path.size() * 2);
    }
}

ReplaceResult replaceProgram(const std::wstring& programPath, std::string_view bytes)
{
    ReplaceResult result;
    // Normalized once, so the per-machine check, the name check and the sibling names all use the
    // same spelling.
    result.target = normalized(programPath);
    if (isPerMachine(result.target)) {
        result.status = ReplaceResult::Status::PerMachine;
        return result;
    }
    // Started under another name, the file is not this program's (or is someone's copy for their own ends).
    if (lower(fileName(result.target)) != ProgramName) {
        result.status = ReplaceResult::Status::NotOwnProgram;
        return result;
    }
    const std::wstring suffix = uniqueSuffix();
    const std::wstring fresh = result.target + L".update-" + suffix;
    const std::wstring aside = result.target + L".old-" + suffix;
    // Deletes the new file and maps ERROR_ACCESS_DENIED to NotWritable, any other error to Failed.
    const auto fail = [&](DWORD error) {
        ::DeleteFileW(fresh.c_str());
        result.status = error == ERROR_ACCESS_DENIED ? ReplaceResult::Status::NotWritable : ReplaceResult::Status::Failed;
        result.error = errorText(error);
        return result;
    };

    const HANDLE file = ::CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // fail() is not used here: CREATE_NEW may have failed because a file of that name exists, and
    // fail() would delete it.
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        result.status = error == ERROR_ACCESS_DENIED ? ReplaceResult::Status::NotWritable : ReplaceResult::Status::Failed;
        result.error = errorText(error);
        return result;
    }
    // Flushed before any rename, so the bytes are on disk before they take the program's name.
    const bool written = writeAll(file, bytes) && ::FlushFileBuffers(file);
    // Read before CloseHandle, which could change the last error.
    const DWORD writeError = ::GetLastError();
    ::CloseHandle(file);
    if (!written)
        return fail(writeError);

    // The running file is moved aside first. If this fails, only the new file exists, and fail()
    // removes it.
    if (!::MoveFileExW(result.target.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH))
        return fail(::GetLastError());
    // Here the program's name is briefly free; if the new file cannot take it, the old one is
    // moved back below.
    if (!::MoveFileExW(fresh.c_str(), result.target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        // The old program back under its name: it is untouched, as promised.
        ::MoveFileExW(aside.c_str(), result.target.c_str(), MOVEFILE_WRITE_THROUGH);
        return fail(error);
    }
    // The moved-aside file stays in the folder until removeReplacedFiles() runs in a later start.
    result.status = ReplaceResult::Status::Installed;
    return result;
}

void removeReplacedFiles(const std::wstring& programPath, unsigned waitMs)
{
    // Patterns such as "...\zrv_shutdown.exe.old-*". cFileName holds only the name, so the folder
    // is put in front of it.
    const std::wstring program = normalized(programPath);
    const std::wstring folder = folderOf(program);
    // Deadline for retrying. With waitMs of 0 there is a single pass.
    const ULONGLONG end = ::GetTickCount64() + waitMs;
    for (;;) {
        bool inUse = false;
        for (const wchar_t* kind : { L".old-*", L".update-*" }) {
            WIN32_FIND_DATAW found {};
            const HANDLE search = ::FindFirstFileW((program + kind).c_str(), &found);
            if (search == INVALID_HANDLE_VALUE)
                continue;
            do {
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    continue;
                const std::wstring path = folder + L"\\" + found.cFileName;
                // A file that is in use is a version still ending (or a live install of another instance).
                if (!::DeleteFileW(path.c_str()))
                    inUse = true;
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
        // Returns once every match was deleted or the deadline has passed; otherwise it tries
        // again every 250 ms.
        if (!inUse || ::GetTickCount64() >= end)
            return;
        ::Sleep(250);
    }
}

} // namespace zrv::win
