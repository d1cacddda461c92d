// SPDX-License-Identifier: GPL-3.0-or-later
// The program's end never waits for the network.
#pragma once

#include <chrono>

namespace zrv {

// Call once the event loop has returned. Outstanding downloads have been aborted by then (each Fetch
// cancels itself when the application is about to quit), but a host look-up cannot be aborted: Qt runs it
// on a thread of its own and waits for that thread when the application object goes, for as long as the
// DNS server keeps silent. So from here on the process ends with exitCode after `grace` at the latest,
// whatever is still being waited for; an ordinary end is not affected, as it takes less.
//
// Why not something gentler: Qt offers no way to abandon its look-up thread, and resolving on a thread of
// our own would mean resolving outside QNetworkAccessManager (and losing its proxy and TLS handling). The
// program keeps no state that needs the remaining clean-up: nothing is saved at exit, and the tray icon
// and bus names go with the process.
void endWithin(std::chrono::milliseconds grace, int exitCode);

} // namespace zrv
