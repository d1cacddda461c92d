// SPDX-License-Identifier: GPL-3.0-or-later
// The core's services as recordings, for tests: each keeps what it was asked and lets the test answer or
// act as the user would. Called on the window thread only.
#pragma once

#include "Services.h"

#include <functional>
#include <vector>

namespace zrv {

class RecordingWarnings final : public WarningService
{
public:
    void setActions(Actions actions) override { m_actions = std::move(actions); }
    void show(const Content& content) override;
    void close() override { ++m_closes; }

    // The user pressed "推迟10分钟" or "取消关机"; no server took the warning.
    void pressPostpone() const;
    void pressCancel() const;
    void failToShow() const;

    const std::vector<Content>& shown() const { return m_shown; }
    int closes() const { return m_closes; }

private:
    Actions m_actions;
    std::vector<Content> m_shown;
    int m_closes = 0;
};

class RecordingOutlook final : public PowerOutlookService
{
public:
    void check(std::function<void(const Outlook&)> done) override;

    int checks() const { return m_checks; }
    // Answers the last check (each check is answered once at most).
    void answer(const Outlook& outlook);

private:
    std::function<void(const Outlook&)> m_pending;
    int m_checks = 0;
};

class RecordingInhibitor final : public SleepInhibitor
{
public:
    void acquire() override;
    void release() override;

    bool held() const { return m_held; }
    int acquisitions() const { return m_acquisitions; }

private:
    bool m_held = false;
    int m_acquisitions = 0;
};

} // namespace zrv
