// SPDX-License-Identifier: GPL-3.0-or-later
// --dry-run: everything as usual up to the target, where the user sees what would have happened instead of
// the machine going down.
#pragma once

#include "PowerOff.h"

#include <functional>

namespace zrv::win {

class DryRunPowerOff final : public PowerOff
{
public:
    // Called on the power thread at each request; it hands the box on to the window thread.
    void setNotice(std::function<void()> notice) { m_notice = std::move(notice); }

    std::string family() override { return "dry-run"; }
    void prepare() override {}
    PowerResult canPowerOff() override { return PowerResult::success(); }
    PowerResult requestPowerOff() override;

private:
    std::function<void()> m_notice;
};

} // namespace zrv::win
