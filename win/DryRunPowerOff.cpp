// SPDX-License-Identifier: GPL-3.0-or-later
#include "DryRunPowerOff.h"

#include "Clock.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace zrv::win {

namespace {

// For the tests, which watch the real program from outside: when ZRV_DRY_RUN_RECORD names a file, each
// request appends a line with the moment it was made (milliseconds on the local wall clock, the scale of
// zrv::Clock::localMs). Written on the power thread at the moment of the request, not when the window
// gets round to its box.
void record(std::int64_t localMs)
{
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"ZRV_DRY_RUN_RECORD", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    if (std::FILE* file = ::_wfopen(path, L"a")) {
        std::fprintf(file, "%lld\n", static_cast<long long>(localMs));
        std::fclose(file);
    }
}

} // namespace

PowerResult DryRunPowerOff::requestPowerOff()
{
    record(SystemClock().localMs());
    if (m_notice)
        m_notice();
    return PowerResult::success();
}

} // namespace zrv::win
