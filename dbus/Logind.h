// SPDX-License-Identifier: GPL-3.0-or-later
// Where logind answers on the system bus: the power-off, the last-minute check and the idle lock all ask
// it here.
#pragma once

namespace zrv::logind {

inline constexpr const char* Service = "org.freedesktop.login1";
inline constexpr const char* Path = "/org/freedesktop/login1";
inline constexpr const char* Manager = "org.freedesktop.login1.Manager";

} // namespace zrv::logind
