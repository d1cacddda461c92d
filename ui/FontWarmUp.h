// SPDX-License-Identifier: GPL-3.0-or-later
// Loads the system's font configuration on a thread of its own while Qt starts.
#pragma once

#include <thread>

namespace zrv {

// Fontconfig reads and parses its configuration files and font caches on first use. Left alone, that
// happens on the window thread when the first widget lays out its text, and on a usual desktop it is the
// largest single cost of opening the window. Started before the application object is made, it overlaps
// with Qt connecting to the display and with the instance check; wait() before the first widget is made.
// Fontconfig is safe to initialize from any thread; where the program is built without it, this does
// nothing.
class FontWarmUp
{
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    void wait();

private:
    std::thread m_thread;
};

} // namespace zrv
