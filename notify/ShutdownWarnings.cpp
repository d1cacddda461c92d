// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShutdownWarnings.h"

namespace zrv {

ShutdownWarnings::ShutdownWarnings(
    const QDBusConnection& sessionBus, std::optional<QDBusConnection> systemBus, QObject* parent)
    : QObject(parent)
    , m_notifier(sessionBus)
    , m_check(std::move(systemBus))
{
    connect(&m_notifier, &DesktopNotifier::postponeRequested, this, &ShutdownWarnings::postponeRequested);
    connect(&m_notifier, &DesktopNotifier::cancelRequested, this, &ShutdownWarnings::cancelRequested);
    connect(&m_notifier, &DesktopNotifier::unavailable, this, [this] {
        // Only the warning that went out last counts: a five-minute one still failing does not.
        if (m_schedule.armed() && m_sentStage == WarningSchedule::Warning::OneMinute)
            emit attentionNeeded();
    });
    connect(&m_check, &PowerCheck::finished, this, [this](const PowerOutlook& outlook) {
        m_lastOutlook = outlook;
        // The answer counts only for the arming that asked.
        if (m_schedule.armed() && m_lastStage == WarningSchedule::Warning::OneMinute
            && m_round == m_checkRound)
            send(WarningSchedule::Warning::OneMinute, outlook);
    });
}

void ShutdownWarnings::setSystemBus(const QDBusConnection& systemBus)
{
    m_check.setBus(systemBus);
}

void ShutdownWarnings::arm(std::int64_t nowMs, std::int64_t targetMs, const QString& targetText)
{
    ++m_round;
    m_notifier.close();
    m_schedule.arm(nowMs, targetMs);
    m_targetText = targetText;
    m_lastOutlook = {}; // what logind said about an earlier target says nothing about this one
    m_lastStage = WarningSchedule::Warning::None;
    m_sentStage = WarningSchedule::Warning::None;
}

void ShutdownWarnings::disarm()
{
    ++m_round;
    m_schedule.disarm();
    m_notifier.close();
    m_lastStage = WarningSchedule::Warning::None;
    m_sentStage = WarningSchedule::Warning::None;
}

void ShutdownWarnings::tick(std::int64_t nowMs)
{
    const WarningSchedule::Warning due = m_schedule.poll(nowMs);
    if (due == WarningSchedule::Warning::None)
        return;
    m_lastStage = due;
    if (due == WarningSchedule::Warning::FiveMinutes) {
        send(due, {});
        return;
    }
    // The last-minute warning waits for logind's answer, which comes within PowerCheck::CallTimeoutMs.
    m_checkRound = m_round;
    m_check.start();
}

void ShutdownWarnings::send(WarningSchedule::Warning stage, const PowerOutlook& outlook)
{
    m_sentStage = stage;
    m_notifier.show({ stage, m_targetText, outlook });
    emit warningSent(stage);
}

} // namespace zrv
