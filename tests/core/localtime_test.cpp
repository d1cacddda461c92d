// SPDX-License-Identifier: GPL-3.0-or-later
// Wall-clock times around real clock changes, each row in its own zone (TZ), read from the system's
// time zone database.
#include "Check.h"
#include "Clock.h"
#include "LocalTime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

using zrv::test::Checks;

namespace {

using namespace std::chrono;

// This is one hour in milliseconds, as the rows and expected offsets use it.
constexpr std::int64_t HourMs = 3'600'000;

// Midnight of a civil date, in ms: on the Clock::localMs scale for a local date, since the epoch for UTC.
std::int64_t dayMs(int y, unsigned m, unsigned d)
{
    return sys_days(year_month_day { year(y), month(m), day(d) }).time_since_epoch().count() * zrv::MsPerDay;
}

// at adds hours and minutes to dayMs, in 64-bit arithmetic because HourMs and the 60'000LL literal
// are 64-bit.
std::int64_t at(int y, unsigned m, unsigned d, int hours, int minutes = 0)
{
    return dayMs(y, m, d) + hours * HourMs + minutes * 60'000LL;
}

// tzset makes the C library read TZ again after setenv, so the next conversion uses the new zone.
void useZone(const char* zone)
{
    setenv("TZ", zone, 1);
    tzset();
}

// firstOccurrence gives the UTC instant at which the wall clock first shows a local time, or
// nothing when the zone skips it; existsLocally must agree. For example, 12:00 Berlin summer time
// is 10:00 UTC. At the autumn change, 02:30 comes twice and the first is 00:30 UTC. At the spring
// change, 02:00 to 02:59 never appear.
void occurrences(Checks& check)
{
    struct Row
    {
        const char* name;
        const char* zone;
        std::int64_t local;
        std::optional<std::int64_t> firstUtc; // empty: the wall clock never shows it that day
    };
    const std::vector<Row> rows {
        { "Berlin, an ordinary summer noon", "Europe/Berlin", at(2026, 6, 15, 12), at(2026, 6, 15, 10) },
        { "Berlin, an ordinary winter evening", "Europe/Berlin", at(2026, 1, 10, 23, 30),
            at(2026, 1, 10, 22, 30) },
        { "Berlin spring: 02:30 is skipped", "Europe/Berlin", at(2026, 3, 29, 2, 30), std::nullopt },
        { "Berlin spring: 02:00 is skipped", "Europe/Berlin", at(2026, 3, 29, 2, 0), std::nullopt },
        { "Berlin spring: 01:59:59 still exists", "Europe/Berlin", at(2026, 3, 29, 1, 59) + 59'000,
            at(2026, 3, 29, 0, 59) + 59'000 },
        { "Berlin spring: 03:00 exists", "Europe/Berlin", at(2026, 3, 29, 3), at(2026, 3, 29, 1) },
        { "Berlin autumn: 02:30 twice, the first is summer time", "Europe/Berlin", at(2026, 10, 25, 2, 30),
            at(2026, 10, 25, 0, 30) },
        { "Berlin autumn: 01:59 once", "Europe/Berlin", at(2026, 10, 25, 1, 59), at(2026, 10, 24, 23, 59) },
        { "Berlin autumn: 03:00 once, winter time", "Europe/Berlin", at(2026, 10, 25, 3),
            at(2026, 10, 25, 2) },
        { "Shanghai has no clock change", "Asia/Shanghai", at(2026, 3, 29, 2, 30), at(2026, 3, 28, 18, 30) },
        { "Sao Paulo 2018: the clock skipped midnight", "America/Sao_Paulo", at(2018, 11, 4, 0, 30),
            std::nullopt },
        { "Sao Paulo 2018: 01:00 after the skipped hour", "America/Sao_Paulo", at(2018, 11, 4, 1),
            at(2018, 11, 4, 3) },
    };
    for (const Row& row : rows) {
        useZone(row.zone);
        // Only the local time is passed; the zone comes from TZ as set just above.
        const std::optional<std::int64_t> first = zrv::firstOccurrence(row.local);
        const std::string name(row.name);
        check.equal(name + ": exists", first.has_value(), row.firstUtc.has_value());
        check.equal(name + ": exists locally", zrv::existsLocally(row.local), row.firstUtc.has_value());
        // The instants are compared only when both sides say the time exists.
        if (first && row.firstUtc)
            check.equal(name + ": first instant (UTC ms)", *first, *row.firstUtc);
    }
}

// utcOffsetChanged tells whether the zone's UTC offset differs between two instants: true across a
// spring or autumn change, false within one day of a single offset or in a zone without changes.
void offsetChanges(Checks& check)
{
    struct Row
    {
        const char* name;
        const char* zone;
        std::int64_t fromUtc;
        std::int64_t toUtc;
        bool changed;
    };
    const std::vector<Row> rows {
        { "Berlin, across the spring night", "Europe/Berlin", at(2026, 3, 28, 22), at(2026, 3, 29, 6), true },
        { "Berlin, across the autumn night", "Europe/Berlin", at(2026, 10, 24, 22), at(2026, 10, 25, 6),
            true },
        { "Berlin, one summer day", "Europe/Berlin", at(2026, 6, 15, 6), at(2026, 6, 15, 22), false },
        { "Berlin, the spring day after the change", "Europe/Berlin", at(2026, 3, 29, 2), at(2026, 3, 29, 20),
            false },
        { "Shanghai, the same night", "Asia/Shanghai", at(2026, 3, 28, 22), at(2026, 3, 29, 6), false },
    };
    for (const Row& row : rows) {
        useZone(row.zone);
        check.equal(std::string(row.name), zrv::utcOffsetChanged(row.fromUtc, row.toUtc), row.changed);
    }
    useZone("Europe/Berlin");
    // Switching zones twice in a row checks that the offset follows the last zone set, at UTC+8.
    useZone("Asia/Shanghai");
    check.equal("Shanghai offset now", zrv::utcOffsetNowMs(), 8 * HourMs);
    // Read afresh: a zone changed while the program runs is seen.
    setenv("TZ", "America/Sao_Paulo", 1);
    check.equal("Sao Paulo offset now, after the change", zrv::utcOffsetNowMs(), -3 * HourMs);
    useZone("Europe/Berlin");
    // The offsets are +2 h in summer and +1 h in winter. A millisecond value that is not on a
    // whole second still gets the winter offset.
    check.equal("Berlin offset in summer", zrv::utcOffsetMs(at(2026, 6, 15, 12)), 2 * HourMs);
    check.equal("Berlin offset in winter", zrv::utcOffsetMs(at(2026, 1, 15, 12)), HourMs);
    check.equal(
        "Berlin offset just before an instant's second", zrv::utcOffsetMs(at(2026, 1, 15, 12) - 1), HourMs);
}

} // namespace

// Before any check, the three zones must exist in the system's database; otherwise it prints a
// FAIL line and exits 1.
int main()
{
    for (const char* zone : { "Europe/Berlin", "Asia/Shanghai", "America/Sao_Paulo" }) {
        const std::string file = std::string("/usr/share/zoneinfo/") + zone;
        // The file is opened only to prove that it exists, then closed at once.
        if (std::FILE* probe = std::fopen(file.c_str(), "rb"))
            std::fclose(probe);
        else {
            std::printf("FAIL the time zone database lacks %s (Debian package tzdata)\n", zone);
            return 1;
        }
    }
    Checks check;
    occurrences(check);
    offsetChanges(check);
    return check.finish();
}
