// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrayWarnings.h"

#include "StatusText.h"
#include "TrayIcon.h"
#include "WarningBalloon.h"

#include <utility>

namespace zrv::win {

TrayWarnings::TrayWarnings(TrayIcon& icon)
    : m_icon(icon)
{
}

void TrayWarnings::setActions(Actions actions)
{
    m_actions = std::move(actions);
}

void TrayWarnings::show(const Content& content)
{
    const Balloon balloon = warningBalloon(content.stage, timeOfDayText(content.targetTimeOfDayMs));
    // A balloon needs the icon, whether or not the window is shown.
    m_shown = m_icon.show() && m_icon.showBalloon(balloon.title, balloon.text, balloon.urgent);
    if (!m_shown && m_actions.unavailable)
        m_actions.unavailable();
}

void TrayWarnings::close()
{
    // A warning about a power-off that is no longer ahead must not stay on the screen.
    if (std::exchange(m_shown, false))
        m_icon.hideBalloon();
}

} // namespace zrv::win
