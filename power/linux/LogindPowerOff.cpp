// SPDX-License-Identifier: GPL-3.0-or-later
// Power-off through logind on the system bus, or ConsoleKit2 where logind is absent.
#include "LogindPowerOff.h"

#include "Logind.h"
#include "Notifications.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <string_view>

namespace zrv {

namespace {

struct PowerService
{
    const char* family;
    const char* service;
    const char* path;
    const char* interface;
};

constexpr PowerService Logind { "logind", logind::Service, logind::Path, logind::Manager };
constexpr PowerService ConsoleKit { "ConsoleKit", "org.freedesktop.ConsoleKit",
    "/org/freedesktop/ConsoleKit/Manager", "org.freedesktop.ConsoleKit.Manager" };

// What logind's or ConsoleKit's (or the bus's) error means for the user, by its name.
PowerResult::Kind kindOf(const QString& errorName)
{
    using Kind = PowerResult::Kind;
    const auto is = [&errorName](const char* suffix) { return errorName.endsWith(QLatin1String(suffix)); };
    if (is(".NoReply") || is(".Timeout") || is(".TimedOut"))
        return Kind::NoReply;
    if (is(".ServiceUnknown") || is(".NameHasNoOwner") || is(".ServiceNotFound") || is(".Disconnected"))
        return Kind::NoService;
    // polkit's refusal as logind passes it on, and ConsoleKit's.
    if (is(".AccessDenied") || is(".NotAuthorized"))
        return Kind::AccessDenied;
    if (is(".BlockedByInhibitorLock"))
        return Kind::Inhibited;
    if (is(".InteractiveAuthorizationRequired"))
        return Kind::NeedsInteraction;
    return Kind::Error;
}

// CanPowerOff's answer other than "yes".
PowerResult::Kind kindOfCanPowerOff(const QString& answer)
{
    using Kind = PowerResult::Kind;
    if (answer == QLatin1String("challenge"))
        return Kind::Challenge;
    if (answer == QLatin1String("no"))
        return Kind::NotPermitted;
    if (answer == QLatin1String("na"))
        return Kind::NotSupported;
    return Kind::UnknownAnswer;
}

class LogindPowerOff final : public PowerOff
{
public:
    explicit LogindPowerOff(int timeLimitMs)
        : m_timeLimitMs(timeLimitMs)
    {
    }

    ~LogindPowerOff() override
    {
        if (!m_connectionName.isEmpty())
            QDBusConnection::disconnectFromBus(m_connectionName);
    }

    std::string family() override
    {
        const Found found = lookUp(QDeadlineTimer(m_timeLimitMs));
        return found.service ? found.service->family : std::string();
    }

    PowerResult canPowerOff() override
    {
        const QDeadlineTimer deadline(m_timeLimitMs);
        const Found found = knownOrLookUp(deadline);
        if (!found.service)
            return found.failure;
        return askCanPowerOff(*found.service, deadline);
    }

    void prepare() override { lookUp(QDeadlineTimer(m_timeLimitMs)); }

    PowerResult requestPowerOff() override
    {
        // One time limit for the whole request, counted from now (the target, when the power clock asks): a
        // look-up that has to be made here leaves PowerOff only what is left of it.
        const QDeadlineTimer deadline(m_timeLimitMs);
        const Found found = knownOrLookUp(deadline);
        if (!found.service)
            return found.failure;
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(found.service->service),
            QString::fromLatin1(found.service->path), QString::fromLatin1(found.service->interface),
            QStringLiteral("PowerOff"));
        // Not interactive: an authorisation prompt at three in the morning would wait for nobody.
        call << false;
        const QDBusMessage reply = callBefore(call, deadline);
        if (reply.type() == QDBusMessage::ErrorMessage)
            return failureFrom(reply);
        // PowerOff answers with an empty reply; anything else is not the service we think it is.
        if (reply.type() != QDBusMessage::ReplyMessage || !reply.signature().isEmpty())
            return unexpected("PowerOff", reply);
        notifyUser();
        return PowerResult::success();
    }

private:
    struct Found
    {
        const PowerService* service = nullptr;
        PowerResult failure;
    };

    // A connection of this object's own, made by the first call (the power clock's threads make them
    // all): its calls never queue behind whatever else the program sends on the shared system bus
    // connection. Blocking calls on it are safe from any thread.
    QDBusConnection bus()
    {
        std::call_once(m_connected, [this] {
            static QAtomicInteger<int> serial;
            m_connectionName = QStringLiteral("zrv_power_%1").arg(serial.fetchAndAddRelaxed(1));
            QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName);
        });
        return QDBusConnection(m_connectionName);
    }

    // A blocking call that gives up at the deadline rather than after a time of its own.
    QDBusMessage callBefore(const QDBusMessage& call, const QDeadlineTimer& deadline)
    {
        const qint64 leftMs = deadline.remainingTime();
        if (leftMs <= 0)
            return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NoReply"), QString());
        return bus().call(call, QDBus::Block, static_cast<int>(leftMs));
    }

    PowerResult failureFrom(const QDBusMessage& reply) const
    {
        PowerResult::Kind kind = kindOf(reply.errorName());
        QString message = reply.errorMessage();
        if (kind == PowerResult::Kind::NoReply)
            message = QStringLiteral("The system bus did not answer within %1 s").arg(m_timeLimitMs / 1000.0);
        return PowerResult::failure(kind, reply.errorName().toStdString(), message.toStdString());
    }

    static PowerResult unexpected(const char* method, const QDBusMessage& reply)
    {
        return PowerResult::failure(PowerResult::Kind::Error, "org.freedesktop.DBus.Error.InvalidSignature",
            std::string(method) + " answered with the unexpected signature \""
                + reply.signature().toStdString() + "\"");
    }

    // The bus daemon's own methods: QDBusConnectionInterface would wait Qt's default 25 s for each.
    QDBusMessage callDaemon(
        const QString& method, const QVariantList& arguments, const QDeadlineTimer& deadline)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), method);
        call.setArguments(arguments);
        return callBefore(call, deadline);
    }

    // The service the last successful look-up found; only when there has been none does this look it up.
    Found knownOrLookUp(const QDeadlineTimer& deadline)
    {
        if (const PowerService* known = m_known.load())
            return { known, {} };
        return lookUp(deadline);
    }

    Found lookUp(const QDeadlineTimer& deadline)
    {
        Found found = findService(deadline);
        if (found.service)
            m_known.store(found.service);
        return found;
    }

    Found findService(const QDeadlineTimer& deadline)
    {
        Found found;
        if (!bus().isConnected()) {
            found.failure = PowerResult::failure(PowerResult::Kind::NoService,
                "org.freedesktop.DBus.Error.Disconnected", bus().lastError().message().toStdString());
            if (found.failure.message.empty())
                found.failure.message = "Cannot connect to the system bus";
            return found;
        }
        for (const PowerService* candidate : { &Logind, &ConsoleKit }) {
            const QDBusMessage reply = callDaemon(
                QStringLiteral("NameHasOwner"), { QString::fromLatin1(candidate->service) }, deadline);
            if (reply.type() == QDBusMessage::ErrorMessage) {
                found.failure = failureFrom(reply);
                return found;
            }
            if (reply.signature() == QLatin1String("b") && reply.arguments().constFirst().toBool()) {
                found.service = candidate;
                return found;
            }
        }
        const QDBusMessage reply = callDaemon(QStringLiteral("ListActivatableNames"), {}, deadline);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            found.failure = failureFrom(reply);
            return found;
        }
        const QStringList activatable
            = reply.signature() == QLatin1String("as") ? reply.arguments().constFirst().toStringList() : QStringList();
        for (const PowerService* candidate : { &Logind, &ConsoleKit }) {
            if (activatable.contains(QString::fromLatin1(candidate->service))) {
                found.service = candidate;
                return found;
            }
        }
        found.failure = PowerResult::failure(PowerResult::Kind::NoService, "org.freedesktop.DBus.Error.ServiceUnknown",
            "Neither logind (org.freedesktop.login1) nor ConsoleKit (org.freedesktop.ConsoleKit) is available on "
            "the system bus");
        return found;
    }

    PowerResult askCanPowerOff(const PowerService& service, const QDeadlineTimer& deadline)
    {
        const QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service.service),
            QString::fromLatin1(service.path), QString::fromLatin1(service.interface), QStringLiteral("CanPowerOff"));
        const QDBusMessage reply = callBefore(call, deadline);
        if (reply.type() == QDBusMessage::ErrorMessage)
            return failureFrom(reply);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("s"))
            return unexpected("CanPowerOff", reply);
        const QString answer = reply.arguments().constFirst().toString();
        if (answer == QLatin1String("yes"))
            return PowerResult::success();
        // "challenge" needs an authorisation prompt, "no" and "na" are refusals; anything else is an
        // answer we do not know, and is not taken as a yes either.
        return PowerResult::failure(kindOfCanPowerOff(answer), std::string(service.interface) + ".CanPowerOff",
            "CanPowerOff answered \"" + answer.left(100).toStdString() + "\"");
    }

    // The platform's way of telling the user why the machine goes down. Nobody may be listening (no
    // notification daemon), so this neither waits for an answer nor fails.
    static void notifyUser()
    {
        static constexpr const char* Notice = QT_TRANSLATE_NOOP("PowerOff", "关机提示：时间到");
        static_assert(std::string_view(Notice) == ShutdownMessage);
        const QDBusMessage notify
            = notifications::notifyCall(QCoreApplication::translate("PowerOff", "Zorvat定时关机"), 0,
                QCoreApplication::translate("PowerOff", Notice));
        QDBusConnection::sessionBus().send(notify);
    }

    const int m_timeLimitMs;
    std::once_flag m_connected;
    QString m_connectionName;
    // Written by the look-ups on the power clock's helper thread, read by the request on its own thread.
    std::atomic<const PowerService*> m_known { nullptr };
};

} // namespace

std::unique_ptr<PowerOff> createLogindPowerOff(int timeLimitMs)
{
    return std::make_unique<LogindPowerOff>(timeLimitMs);
}

std::unique_ptr<PowerOff> createSystemPowerOff()
{
    return createLogindPowerOff(DefaultTimeLimitMs);
}

} // namespace zrv
