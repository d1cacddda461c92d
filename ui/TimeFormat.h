// SPDX-License-Identifier: GPL-3.0-or-later
// The time field's format: the locale's long time format, less the time zone that Qt 6 adds to it and the
// commas or brackets that joined it (its text would not parse back, so every Start would be refused).
#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

#include <optional>

namespace zrv {

QString longTimeFormat(const QLocale& locale);

// Formats the time with the long time format and parses the text back, which drops the fraction of a
// second and whatever else the format does not show. text receives the formatted text.
std::optional<QTime> normaliseTime(const QTime& time, const QLocale& locale, QString* text = nullptr);

} // namespace zrv
