// SPDX-License-Identifier: GPL-3.0-or-later
// The exit statuses of the command line, the same for the Linux and the Windows program (and the manual page).
#pragma once

namespace zrv {

enum ExitStatus : int {
    Success = 0,
    NothingToCancel = 1, // --cancel found no countdown running
    Refused = 2, // a refused time or a usage error
    NotRunning = 3, // --status found no running instance
    Failed = 4, // the running instance or the session did not answer, or the window cannot be opened
};

} // namespace zrv
