// SPDX-License-Identifier: GPL-3.0-or-later
#include "StayAwake.h"

#include "TestRecord.h"

#include <windows.h>

#include <string>

namespace zrv::win {

namespace {

void request(EXECUTION_STATE state, const wchar_t* what)
{
    const EXECUTION_STATE previous = ::SetThreadExecutionState(state);
    // Wine only pretends to keep the machine awake, so the tests read the request from here.
    appendTestRecord(L"ZRV_AWAKE_RECORD",
        std::wstring(what) + L" " + std::to_wstring(state) + (previous ? L" ok" : L" failed"));
}

} // namespace

StayAwake::~StayAwake()
{
    hold(false);
}

void StayAwake::hold(bool awake)
{
    if (awake == m_held)
        return;
    m_held = awake;
    if (awake)
        request(ES_CONTINUOUS | ES_SYSTEM_REQUIRED, L"hold");
    else
        request(ES_CONTINUOUS, L"release");
}

} // namespace zrv::win
