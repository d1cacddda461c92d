// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps Windows from putting the idle machine to sleep while a power-off is ahead, as the Linux program's
// idle lock does; the display may still turn off and lock, and the user's own sleep is never blocked.
#pragma once

namespace zrv::win {

class StayAwake
{
public:
    ~StayAwake();

    // On the window thread, which lives as long as the program: the request belongs to the thread that makes
    // it.
    void hold(bool awake);

private:
    bool m_held = false;
};

} // namespace zrv::win
