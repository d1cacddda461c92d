// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows calls that the power-off makes, reached through a table so that tests can record them and
// make any of them fail.
#pragma once

#include "PowerOff.h"

#include <windows.h>

#include <memory>

namespace zrv {

struct WinApi
{
    decltype(&::GetVersionExA) GetVersionExA;
    decltype(&::GetCurrentProcess) GetCurrentProcess;
    decltype(&::OpenProcessToken) OpenProcessToken;
    decltype(&::LookupPrivilegeValueA) LookupPrivilegeValueA;
    decltype(&::AdjustTokenPrivileges) AdjustTokenPrivileges;
    decltype(&::CloseHandle) CloseHandle;
    decltype(&::InitiateSystemShutdownA) InitiateSystemShutdownA;
    decltype(&::ExitWindowsEx) ExitWindowsEx;
    decltype(&::FormatMessageW) FormatMessageW;
};

// The table of the real functions.
const WinApi& systemWinApi();

// The Windows backend on the given table; it must outlive the backend.
std::unique_ptr<PowerOff> createWindowsPowerOff(const WinApi& api);

} // namespace zrv
