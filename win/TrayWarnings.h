// SPDX-License-Identifier: GPL-3.0-or-later
// The core's warnings before the power-off as balloons from the tray icon. A balloon has no buttons: the
// tray menu's 推迟10分钟 and 取消关机 and the window's Stop do what a Linux notification's actions do.
#pragma once

#include "Services.h"

namespace zrv::win {

class TrayIcon;

class TrayWarnings final : public WarningService
{
public:
    explicit TrayWarnings(TrayIcon& icon);

    void setActions(Actions actions) override;
    void show(const Content& content) override;
    void close() override;

private:
    TrayIcon& m_icon;
    Actions m_actions;
    bool m_shown = false; // a balloon of ours may be on the screen
};

} // namespace zrv::win
