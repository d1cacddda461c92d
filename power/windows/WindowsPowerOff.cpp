// SPDX-License-Identifier: GPL-3.0-or-later
// Power-off on Windows: enable the shutdown privilege on the NT family, ask for a forced shutdown with
// power-off there, and in every case ask ExitWindowsEx for the same.
#include "WinApi.h"

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <string>
#include <vector>

namespace zrv {

namespace {

// The user's notice "关机提示：时间到" in code page 936 (GBK), the ANSI code page of Simplified Chinese
// Windows that InitiateSystemShutdownA expects. Written as bytes so that it does not depend on the
// character set the compiler reads this file in.
constexpr char ShutdownMessageGbk[] = "\xB9\xD8\xBB\xFA\xCC\xE1\xCA\xBE\xA3\xBA\xCA\xB1\xBC\xE4\xB5\xBD";

constexpr DWORD VersionInfoSize = 148;
static_assert(sizeof(OSVERSIONINFOA) == VersionInfoSize);
constexpr DWORD TokenAccess = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY;
static_assert(TokenAccess == 0x28);
// Shut down, close programs without asking (hung ones too) and switch off; never EWX_REBOOT.
constexpr UINT ExitFlags = EWX_SHUTDOWN | EWX_FORCE | EWX_POWEROFF | EWX_FORCEIFHUNG;
static_assert(ExitFlags == 0x1D);

// A call that Windows refused, with the error it gave right after.
struct Refusal
{
    const char* call;
    DWORD code;
};

Refusal refused(const char* call)
{
    return { call, ::GetLastError() };
}

// What the refusals mean for the user: a missing right to shut down, wherever it showed, is the cause.
PowerResult::Kind kindOf(const std::vector<Refusal>& refusals)
{
    for (const Refusal& refusal : refusals)
        if (refusal.code == ERROR_PRIVILEGE_NOT_HELD || refusal.code == ERROR_NOT_ALL_ASSIGNED
            || refusal.code == ERROR_ACCESS_DENIED)
            return PowerResult::Kind::AccessDenied;
    return PowerResult::Kind::Error;
}

class WindowsPowerOff final : public PowerOff
{
public:
    explicit WindowsPowerOff(const WinApi& api)
        : m_api(api)
    {
    }

    std::string family() override
    {
        OSVERSIONINFOA info {};
        info.dwOSVersionInfoSize = VersionInfoSize;
        if (!m_api.GetVersionExA(&info))
            return {};
        switch (info.dwPlatformId) {
        case VER_PLATFORM_WIN32_WINDOWS:
            return "WIN9X";
        case VER_PLATFORM_WIN32_NT:
            return "NT";
        default:
            return {};
        }
    }

    PowerResult canPowerOff() override
    {
        std::vector<Refusal> refusals;
        enablePrivilege(refusals);
        return refusals.empty() ? PowerResult::success() : failure(refusals);
    }

    // Nothing to find out ahead: the request goes straight to the system's own calls, none of which waits
    // on another process.
    void prepare() override { }

    // The power-off counts as requested when either request was accepted: InitiateSystemShutdownA alone
    // already switches the machine off (no delay, programs forced closed, no reboot), and once it has
    // started, ExitWindowsEx may well be refused because a shutdown is under way; ExitWindowsEx alone
    // switches it off too. Only when every request made was refused is it a failure, and then every
    // refusal on the way is reported, the privilege's first, as that is usually the cause.
    PowerResult requestPowerOff() override
    {
        std::vector<Refusal> refusals;
        bool accepted = false;
        if (family() == "NT") {
            enablePrivilege(refusals);
            char message[sizeof ShutdownMessageGbk];
            std::copy(std::begin(ShutdownMessageGbk), std::end(ShutdownMessageGbk), message);
            if (m_api.InitiateSystemShutdownA(nullptr, message, 0, TRUE, FALSE))
                accepted = true;
            else
                refusals.push_back(refused("InitiateSystemShutdownA"));
        }
        if (m_api.ExitWindowsEx(ExitFlags, 0))
            accepted = true;
        else
            refusals.push_back(refused("ExitWindowsEx"));
        return accepted ? PowerResult::success() : failure(refusals);
    }

private:
    void enablePrivilege(std::vector<Refusal>& refusals)
    {
        HANDLE token = nullptr;
        if (!m_api.OpenProcessToken(m_api.GetCurrentProcess(), TokenAccess, &token)) {
            refusals.push_back(refused("OpenProcessToken"));
            return;
        }
        LUID shutdownPrivilege {};
        if (m_api.LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &shutdownPrivilege)) {
            TOKEN_PRIVILEGES privileges {};
            privileges.PrivilegeCount = 1;
            privileges.Privileges[0].Luid = shutdownPrivilege;
            privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            DWORD returnedLength = 0;
            if (!m_api.AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, &returnedLength))
                refusals.push_back(refused("AdjustTokenPrivileges"));
            // Success is also what it answers when the account does not hold the privilege at all; only
            // the error code then tells.
            else if (::GetLastError() == ERROR_NOT_ALL_ASSIGNED)
                refusals.push_back(refused("AdjustTokenPrivileges"));
        } else {
            refusals.push_back(refused("LookupPrivilegeValueA"));
        }
        m_api.CloseHandle(token);
    }

    // The system's own text for an error, in UTF-8 whatever the ANSI code page.
    std::string systemText(DWORD code) const
    {
        wchar_t buffer[1024];
        DWORD length = m_api.FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, code, 0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
        // The texts end in a line break.
        while (length > 0 && std::iswspace(buffer[length - 1]))
            --length;
        if (length == 0)
            return "Windows has no text for error " + std::to_string(code);
        const int size = ::WideCharToMultiByte(
            CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(size), '\0');
        ::WideCharToMultiByte(
            CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), size, nullptr, nullptr);
        return text;
    }

    PowerResult failure(const std::vector<Refusal>& refusals) const
    {
        std::string names;
        std::string texts;
        for (const Refusal& refusal : refusals) {
            if (!names.empty()) {
                names += "; ";
                texts += '\n';
            }
            names += std::string(refusal.call) + ": error " + std::to_string(refusal.code);
            texts += systemText(refusal.code);
        }
        return PowerResult::failure(kindOf(refusals), std::move(names), std::move(texts));
    }

    const WinApi& m_api;
};

} // namespace

const WinApi& systemWinApi()
{
    static const WinApi api { &::GetVersionExA, &::GetCurrentProcess, &::OpenProcessToken,
        &::LookupPrivilegeValueA, &::AdjustTokenPrivileges, &::CloseHandle, &::InitiateSystemShutdownA,
        &::ExitWindowsEx, &::FormatMessageW };
    return api;
}

std::unique_ptr<PowerOff> createWindowsPowerOff(const WinApi& api)
{
    return std::make_unique<WindowsPowerOff>(api);
}

std::unique_ptr<PowerOff> createSystemPowerOff()
{
    return createWindowsPowerOff(systemWinApi());
}

} // namespace zrv
