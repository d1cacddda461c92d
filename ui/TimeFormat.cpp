// SPDX-License-Identifier: GPL-3.0-or-later
#include "TimeFormat.h"

namespace zrv {

QString longTimeFormat(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        result += c;
    }
    // Brackets that held only the zone, as in "H:mm:ss (t)".
    result.remove(QStringLiteral("()"));
    return result.simplified();
}

std::optional<QTime> normaliseTime(const QTime& time, const QLocale& locale, QString* text)
{
    const QString format = longTimeFormat(locale);
    const QString shown = locale.toString(time, format);
    if (text)
        *text = shown;
    const QTime parsed = locale.toTime(shown, format);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace zrv
