// SPDX-License-Identifier: GPL-3.0-or-later
// Notice pages a hostile or broken web site could send, each one that kept Qt's text layout busy for
// seconds to minutes, or crashed it, when handed over as it came. Shared by the tests and the benchmark.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace zrv::test {

struct HostilePage
{
    const char* name;
    QByteArray body;
};

// Repeats the unit until the page holds about `bytes`.
inline QByteArray repeated(const QByteArray& unit, qsizetype bytes)
{
    return unit.repeated(std::max<qsizetype>(1, bytes / unit.size()));
}

inline QByteArray nested(const QByteArray& open, int levels, const QByteArray& inside = "深处")
{
    return "<html><body><p>前言</p>" + open.repeated(levels) + inside + "</body></html>";
}

// Each page fits within `bytes` (the download cap, 512 KiB, by default) except where a name says otherwise.
inline QList<HostilePage> hostilePages(qsizetype bytes = 512 * 1024 - 1)
{
    const int deep = 30'000;
    QList<HostilePage> pages {
        { "25 nested tables", nested("<table><tr><td>", 25) },
        { "30,000 nested tables", nested("<table><tr><td>", deep) },
        { "30,000 nested tables, closed",
            "<html><body><p>前言</p>" + QByteArray("<table><tr><td>").repeated(deep) + "x"
                + QByteArray("</td></tr></table>").repeated(deep) + "</body></html>" },
        { "30,000 nested divs", nested("<div>", deep) },
        { "30,000 nested fonts", nested("<font size=7 color=red>", 15'000) },
        { "30,000 nested lists", nested("<ul><li>", deep) },
        { "30,000 nested bold, italic, underline", nested("<b><i><u>", 10'000) },
        { "30,000 nested links", nested("<a href=http://a.example/>", 15'000) },
        { "30,000 nested blockquotes", nested("<blockquote>", deep) },
        { "30,000 divs then unmatched closes",
            "<html><body><p>前言</p>" + QByteArray("<div>").repeated(deep)
                + QByteArray("</span>").repeated(deep) },
        { "cellspacing 2147483647", "<table cellspacing=2147483647><tr><td>a<td>b</table>" },
        { "cellpadding 2147483647", "<table cellpadding=2147483647><tr><td>a<td>b</table>" },
        { "width 2147483647", "<table width=2147483647><tr><td width=2147483647>a</table>" },
        { "200 cells with colspan 65535",
            "<table><tr>" + QByteArray("<td colspan=65535>x</td>").repeated(200) + "</tr></table>" },
        { "rows with rowspan 65535",
            "<table>" + QByteArray("<tr><td rowspan=65535>x</td></tr>").repeated(200) + "</table>" },
        { "links filling the page", repeated("<a href=http://a.example/>a</a>", bytes) },
        // One link the page never closes, reopened in every paragraph that follows it.
        { "one link across every paragraph", "<a href=http://a.example/>" + repeated("<p>x", bytes) },
        { "one word filling the page", QByteArray(bytes, 'x') },
        { "one paragraph per word", repeated("<p>x</p>", bytes) },
        { "line breaks filling the page", repeated("<br>", bytes) },
        { "NUL bytes", "<p>a" + QByteArray(1000, '\0') + "b</p>" + QByteArray(bytes / 2, '\0') },
        { "broken markup",
            repeated("<<table<tr<td colspan=\"9999999999\"><a href='<!--<script>&#0;&#x110000;", bytes) },
        { "unclosed comment and script",
            "<p>seen</p><!-- " + QByteArray(bytes / 2, 'c') + "<script>" + QByteArray(bytes / 4, 's') },
        { "font sizes and colours out of range",
            repeated("<font size=2147483647 color=#gggggg>a</font><font size=-2147483648>b</font>", bytes) },
    };
    for (HostilePage& page : pages)
        page.body.truncate(bytes);
    return pages;
}

} // namespace zrv::test
