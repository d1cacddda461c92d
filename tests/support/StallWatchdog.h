// SPDX-License-Identifier: GPL-3.0-or-later
// Measures how long the thread's event loop was kept from running: a 10 ms timer records the largest gap
// between its ticks.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace zrv::test {

class StallWatchdog : public QObject
{
public:
    StallWatchdog()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this,
            [this] { m_longestMs = std::max(m_longestMs, m_sinceTick.restart()); });
    }

    void start()
    {
        m_longestMs = 0;
        m_sinceTick.start();
        m_timer.start();
    }

    // The longest gap so far, including the one still open.
    qint64 longestMs() const { return std::max(m_longestMs, m_sinceTick.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestMs = 0;
};

} // namespace zrv::test
