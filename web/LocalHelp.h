// SPDX-License-Identifier: GPL-3.0-or-later
// The help page installed with the program, for a build without the maker's site.
#pragma once

#include <QUrl>

namespace zrv {

// file:// URL of zrv_shutdown.html in share/zrv_shutdown: next to the program's own prefix (installed, or
// the build tree, whose tests run two levels below it), else at the prefix it was built for. Empty when
// none is there.
QUrl localHelpUrl();

} // namespace zrv
