// SPDX-License-Identifier: GPL-3.0-or-later
// Table-driven checks for the parts that are also built for Windows, where no QTest is at hand: each
// failure is printed with its case, and the run ends with "N passed, N failed".
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

namespace zrv::test {

class Checks
{
public:
    template <typename Actual, typename Expected>
    void equal(const std::string& what, const Actual& actual, const Expected& expected)
    {
        if (actual == expected) {
            ++m_passed;
            return;
        }
        std::ostringstream text;
        text << "FAIL " << what << ": got " << actual << ", expected " << expected;
        fail(text.str());
    }

    void that(const std::string& what, bool condition)
    {
        if (condition)
            ++m_passed;
        else
            fail("FAIL " + what);
    }

    int finish() const
    {
        std::printf("%d passed, %d failed\n", m_passed, m_failed);
        return m_failed == 0 ? 0 : 1;
    }

private:
    void fail(const std::string& text)
    {
        ++m_failed;
        std::printf("%s\n", text.c_str());
    }

    int m_passed = 0;
    int m_failed = 0;
};

} // namespace zrv::test
