// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShutdownWarnings.h"

#include <QTime>

namespace zrv {

ShutdownWarnings::ShutdownWarnings(const QDBusConnection& sessionBus, QObject* parent)
    : QObject(parent)
    , m_notifier(sessionBus)
{
    // Each notifier signal goes to its callback only if that callback is set. A press that comes
    // before setActions, or while the callback is empty, is dropped.
    connect(&m_notifier, &DesktopNotifier::postponeRequested, this, [this] {
        if (m_actions.postpone)
            m_actions.postpone();
    });
    connect(&m_notifier, &DesktopNotifier::cancelRequested, this, [this] {
        if (m_actions.cancel)
            m_actions.cancel();
    });
    // The reason that unavailable carries is not passed on to the callback.
    connect(&m_notifier, &DesktopNotifier::unavailable, this, [this] {
        if (m_actions.unavailable)
            m_actions.unavailable();
    });
}

void ShutdownWarnings::setActions(Actions actions)
{
    m_actions = std::move(actions);
}

void ShutdownWarnings::show(const Content& content)
{
    // The target is taken as milliseconds since midnight. For example, 84600000 becomes
    // "23:30:00".
    const QString targetText = QTime::fromMSecsSinceStartOfDay(static_cast<int>(content.targetTimeOfDayMs))
                                   .toString(QStringLiteral("HH:mm:ss"));
    m_notifier.show({ content.stage, targetText, powerOutlookOf(content.outlook) });
    // Emitted as soon as the call is handed to the notifier, whether or not a server takes the
    // warning.
    emit warningSent(content.stage);
}

void ShutdownWarnings::close()
{
    m_notifier.close();
}

PowerOutlook powerOutlookOf(const Outlook& outlook)
{
    PowerOutlook result;
    result.answered = outlook.answered;
    result.canPowerOff = QString::fromStdString(outlook.canPowerOff);
    for (const Outlook::Blocker& blocker : outlook.blockers)
        result.blockers.append({ QString::fromStdString(blocker.what), QString::fromStdString(blocker.who),
            QString::fromStdString(blocker.why), QString::fromStdString(blocker.mode) });
    return result;
}

} // namespace zrv
