// SPDX-License-Identifier: GPL-3.0-or-later
// The name the package installs the launcher (data/com.zorvat.zrv_shutdown.desktop) and the icons under
// (ZRV_APP_ID in cmake/Packaging.cmake): what a notification names as its icon and its desktop entry, so
// that the server can show the icon and find the launcher.
#pragma once

#include <QLatin1StringView>

namespace zrv {

inline constexpr QLatin1StringView AppId("com.zorvat.zrv_shutdown");

} // namespace zrv
