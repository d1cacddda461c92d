// SPDX-License-Identifier: GPL-3.0-or-later
// Records the longest gap between the ticks of a 10 ms timer on the window thread: how long that thread
// was kept from its events while the watchdog ran.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

namespace zrv::test {

class StallWatchdog
{
public:
    StallWatchdog()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_since.restart());
        });
        m_since.start();
        m_timer.start(10);
    }
    qint64 longestGapMs() const { return std::max(m_longest, m_since.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

} // namespace zrv::test
