// SPDX-License-Identifier: GPL-3.0-or-later
// The time of day that --at and the running instance accept: the rows of the command line's own test, for
// the parser that the Windows program and the Qt command line share.
#include "Check.h"
#include "TimeOfDay.h"

#include <optional>
#include <string>

int main()
{
    zrv::test::Checks checks;
    // Milliseconds since midnight; the LL constants keep the arithmetic 64-bit. For example ms(7,
    // 5, 9) = (25200 + 300 + 9) × 1000 = 25 509 000.
    const auto ms
        = [](int h, int m, int s) { return std::optional<std::int64_t>((h * 3600LL + m * 60LL + s) * 1000); };
    const std::optional<std::int64_t> none;
    struct Row
    {
        const char* name;
        std::string text;
        std::optional<std::int64_t> expected;
    };
    // Accepted forms are H:MM or HH:MM with an optional :SS, hours 0–23, and minutes and seconds
    // of exactly two digits 0–59. Anything else gives none, including surrounding whitespace and
    // non-ASCII digits. The NUL row uses an explicit length of 6, because a plain char*
    // constructor would stop at the NUL and drop the "8".
    const Row rows[] = {
        { "HH:MM", "23:00", ms(23, 0, 0) },
        { "HH:MM:SS", "07:05:09", ms(7, 5, 9) },
        { "H:MM", "7:30", ms(7, 30, 0) },
        { "midnight", "0:00", ms(0, 0, 0) },
        { "last second", "23:59:59", ms(23, 59, 59) },
        { "hour 24", "24:00", none },
        { "minute 60", "23:60", none },
        { "second 60", "23:59:60", none },
        { "hours only", "23", none },
        { "one-digit minute", "23:5", none },
        { "one-digit second", "23:05:9", none },
        { "three-digit hour", "123:00", none },
        { "four fields", "1:02:03:04", none },
        { "twelve-hour clock", "11:00pm", none },
        { "a date", "2026-12-13 23:00", none },
        { "blank", "", none },
        { "signed", "-1:00", none },
        { "trailing newline", "23:58\n", none },
        { "leading newline", "\n23:58", none },
        { "trailing space", "23:58 ", none },
        { "trailing colon", "23:58:", none },
        { "no hour", ":58", none },
        { "a NUL inside",
            std::string("23:5\0"
                        "8",
                6),
            none },
        { "full-width digits", "２３:００", none },
        { "long", std::string(100'000, '9'), none },
    };
    for (const Row& row : rows) {
        const std::optional<std::int64_t> parsed = zrv::parseTimeOfDay(row.text);
        // Both sides are rendered as text, so a failure prints the number or "none" instead of a
        // bare boolean.
        checks.equal(row.name, parsed ? std::to_string(*parsed) : std::string("none"),
            row.expected ? std::to_string(*row.expected) : std::string("none"));
    }
    return checks.finish();
}
