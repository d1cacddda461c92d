// SPDX-License-Identifier: GPL-3.0-or-later
// For scripts/benchmark.sh: the longest window-thread stall while the last-minute check and a warning meet
// each of the hostile peers of HostileAnswers.h (megabytes of inhibitor fields, of capabilities ...). Run
// under tests/support/private-system-bus.sh. Prints one line per answer and run: its name, a tab, the stall
// in milliseconds.
#include "HostileAnswers.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QString why;
    if (!zrv::test::onPrivateSystemBus(&why) || !zrv::test::onPrivateSessionBus(&why)) {
        std::fprintf(stderr, "refusing to run: %s\n", qPrintable(why));
        return 2;
    }
    int failures = 0;
    const QList<zrv::test::HostileAnswer> answers = zrv::test::hostileAnswers();
    for (int run = 0; run < runs; ++run) {
        for (const zrv::test::HostileAnswer& answer : answers) {
            const zrv::test::HostileOutcome outcome = zrv::test::meet(answer);
            if (!outcome.failure.isEmpty()) {
                std::fprintf(stderr, "%s: %s\n", answer.name, qPrintable(outcome.failure));
                ++failures;
                continue;
            }
            std::printf("%s\t%lld\n", answer.name, static_cast<long long>(outcome.stallMs));
            std::fflush(stdout);
        }
    }
    return failures == 0 ? 0 : 1;
}
