// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopNotifier.h"

#include "Notifications.h"
#include "ReplyReader.h"

#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>
#include <optional>
#include <utility>

namespace zrv {

namespace {

using notifications::Interface;
using notifications::Path;
using notifications::Service;

// Capabilities are short words; a server that sends megabytes of them gets the first few read, each cut
// to a length no real one comes near.
constexpr qsizetype MaxCapabilities = 64;
constexpr qsizetype MaxCapabilityLength = 64;

// What the window gets of the server's answers and signals; the rest stays on the reading thread.
struct Capabilities
{
    QStringList names;
    QString failure; // empty when the server answered
};

struct NotifyAnswer
{
    uint id = 0;
    QString failure;
};

struct ActionPressed
{
    uint id = 0;
    bool postpone = false; // else "取消关机"
};

Capabilities readCapabilities(const QDBusMessage& reply)
{
    Capabilities result;
    result.failure = dbus::failureText(reply, QLatin1StringView("as"));
    if (!result.failure.isEmpty())
        return result;
    const QStringList all = reply.arguments().constFirst().toStringList();
    for (qsizetype i = 0; i < std::min(all.size(), MaxCapabilities); ++i)
        result.names.append(all.at(i).left(MaxCapabilityLength));
    return result;
}

NotifyAnswer readNotifyAnswer(const QDBusMessage& reply)
{
    NotifyAnswer result;
    result.failure = dbus::failureText(reply, QLatin1StringView("u"));
    if (result.failure.isEmpty())
        result.id = reply.arguments().constFirst().toUInt();
    return result;
}

// Only our two keys mean anything; whatever else the key holds goes no further than this.
std::optional<ActionPressed> readAction(const QDBusMessage& signal)
{
    if (signal.signature() != QLatin1String("us"))
        return std::nullopt;
    const uint id = signal.arguments().at(0).toUInt();
    const QString key = signal.arguments().at(1).toString();
    if (key == DesktopNotifier::PostponeAction)
        return ActionPressed { id, true };
    if (key == DesktopNotifier::CancelAction)
        return ActionPressed { id, false };
    return std::nullopt;
}

std::optional<uint> readClosedId(const QDBusMessage& signal)
{
    if (signal.signature() != QLatin1String("uu"))
        return std::nullopt;
    return signal.arguments().constFirst().toUInt();
}

QDBusMessage methodCall(const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, method);
    message.setArguments(arguments);
    return message;
}

} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent)
    : DesktopNotifier(QDBusConnection::sessionBus(), parent)
{
}

DesktopNotifier::DesktopNotifier(const QDBusConnection& sessionBus, QObject* parent)
    : QObject(parent)
    , m_bus(sessionBus)
{
    dbus::listenAndRead(m_bus, Service, Path, Interface, QStringLiteral("ActionInvoked"), this, readAction,
        [this](const ActionPressed& action) { onAction(action.id, action.postpone); });
    dbus::listenAndRead(m_bus, Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
        readClosedId, [this](uint id) {
            if (id == m_id)
                m_id = 0;
        });
}

void DesktopNotifier::show(const WarningContent& content)
{
    const quint64 round = ++m_round;
    // Asked before every warning: the server may have come, gone or changed since the last one.
    dbus::callAndRead(m_bus, methodCall(QStringLiteral("GetCapabilities"), {}), CallTimeoutMs, this,
        readCapabilities, [this, content, round](const Capabilities& capabilities) {
            if (round != m_round)
                return;
            if (!capabilities.failure.isEmpty()) {
                emit unavailable(capabilities.failure);
                return;
            }
            m_capabilities = capabilities.names;
            sendNotify(content, round);
        });
}

void DesktopNotifier::sendNotify(const WarningContent& content, quint64 round)
{
    const bool lastMinute = content.stage == WarningSchedule::Warning::OneMinute;
    const bool withActions = hasActions();
    QString body = warningBody(content, withActions);
    // Names of other programs end up in the text; where the server reads markup they must stay text.
    if (m_capabilities.contains(QLatin1String("body-markup")))
        body = body.toHtmlEscaped();
    QStringList actions;
    if (withActions)
        actions << PostponeAction << postponeActionText() << CancelAction << cancelActionText();
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(lastMinute ? 2 : 1)));
    const QDBusMessage notify = notifications::notifyCall(warningTitle(), m_id, warningTitle(), body, actions, hints, -1);
    dbus::callAndRead(m_bus, notify, CallTimeoutMs, this, readNotifyAnswer,
        [this, round, withActions](const NotifyAnswer& answer) {
            if (!answer.failure.isEmpty()) {
                if (round == m_round)
                    emit unavailable(answer.failure);
                return;
            }
            if (round != m_round) {
                // Cancelled or postponed while the server was still answering: a press on it may still
                // cancel, but it offers no postponing.
                m_ours.insert(answer.id, false);
                closeId(answer.id);
                return;
            }
            // A new warning, even under the id of the one it replaces, offers "推迟10分钟" once again.
            m_ours.insert(answer.id, withActions);
            m_id = answer.id;
            emit shown(answer.id);
        });
}

void DesktopNotifier::close()
{
    ++m_round;
    // What a warning offered belonged to the countdown it warned of; after a postpone, a stop or a new
    // Start its presses may still cancel, but postpone no more.
    for (bool& postponable : m_ours)
        postponable = false;
    if (m_id != 0)
        closeId(m_id);
    m_id = 0;
}

void DesktopNotifier::closeId(uint id)
{
    // Sent as a call that wants no answer: there is nothing to wait for, and nothing comes back to read.
    m_bus.send(methodCall(QStringLiteral("CloseNotification"), { id }));
}

void DesktopNotifier::onAction(uint id, bool postpone)
{
    // The signal goes to every client of the server, and the server may send a press again and again:
    // only our own warnings count, and each postpones once.
    const auto ours = m_ours.find(id);
    if (ours == m_ours.end())
        return;
    if (!postpone) {
        emit cancelRequested();
        return;
    }
    if (!std::exchange(ours.value(), false))
        return;
    emit postponeRequested();
}

} // namespace zrv
