// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExitGuard.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace zrv {

void endWithin(std::chrono::milliseconds grace, int exitCode)
{
    std::thread([grace, exitCode] {
        std::this_thread::sleep_for(grace);
        // _Exit skips atexit handlers, static destructors and stream flushing, so output is
        // flushed here first.
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }).detach();
}

} // namespace zrv
