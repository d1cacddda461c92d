// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps Windows from putting the idle machine to sleep while a power-off is ahead, as the Linux program's
// idle lock does; the display may still turn off and lock, and the user's own sleep is never blocked.
#pragma once

#include "Services.h"

namespace zrv::win {

class StayAwake final : public SleepInhibitor
{
public:
    ~StayAwake() override;

    // On the window thread, which lives as long as the program: the request belongs to the thread that makes
    // it (ES_CONTINUOUS holds for the calling thread only).
    void acquire() override { hold(true); }
    void release() override { hold(false); }

private:
    void hold(bool awake);

    bool m_held = false;
};

} // namespace zrv::win
