// SPDX-License-Identifier: GPL-3.0-or-later
// Version numbers as the update check compares them: whole numbers joined by dots ("1", "1.52", "2.0.10").
// In Qt's types, over the rules that both programs share (update/shared/VersionNumber.h).
#pragma once

#include <QStringView>

#include <compare>
#include <optional>

namespace zrv::update {

bool isVersionNumber(QStringView text);

// Part by part, a missing part counting as 0: 1.52 == 1.52.0 < 1.52.1, and 1.6 < 1.52. Nothing when either
// side is not a version number.
std::optional<std::strong_ordering> compareVersions(QStringView left, QStringView right);

} // namespace zrv::update
