// SPDX-License-Identifier: GPL-3.0-or-later
// Power-off through logind on the system bus, or ConsoleKit2 where logind is absent.
#include "PowerOff.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QString>
#include <QVariantMap>

namespace zrv {

namespace {

struct PowerService
{
    const char* family;
    const char* service;
    const char* path;
    const char* interface;
};

constexpr PowerService Logind { "logind", "org.freedesktop.login1", "/org/freedesktop/login1",
    "org.freedesktop.login1.Manager" };
constexpr PowerService ConsoleKit { "ConsoleKit", "org.freedesktop.ConsoleKit",
    "/org/freedesktop/ConsoleKit/Manager", "org.freedesktop.ConsoleKit.Manager" };

// A blocking call on the interface thread; logind answers at once, but a wedged bus must not freeze the
// window forever.
constexpr int CallTimeoutMs = 10'000;

PowerResult failureFrom(const QDBusError& error)
{
    return PowerResult::failure(error.name().toStdString(), error.message().toStdString());
}

class LogindPowerOff final : public PowerOff
{
public:
    std::string GetPlatformFamily() override
    {
        const PowerService* found = findService();
        return found ? found->family : std::string();
    }

    PowerResult EnableShutdownPrivilege() override
    {
        const PowerService* found = findService();
        if (!found)
            return noService();
        return canPowerOff(*found);
    }

    PowerResult ShutdownComputer() override
    {
        const PowerService* found = findService();
        if (!found)
            return noService();
        if (PowerResult allowed = canPowerOff(*found); !allowed.ok)
            return allowed;
        notifyUser();
        QDBusMessage call = QDBusMessage::createMethodCall(
            found->service, found->path, found->interface, QStringLiteral("PowerOff"));
        // Not interactive: an authorisation prompt at three in the morning would wait for nobody.
        call << false;
        const QDBusMessage reply = bus().call(call, QDBus::Block, CallTimeoutMs);
        if (reply.type() == QDBusMessage::ErrorMessage)
            return failureFrom(QDBusError(reply));
        return PowerResult::success();
    }

private:
    static QDBusConnection bus() { return QDBusConnection::systemBus(); }

    static PowerResult noService()
    {
        return PowerResult::failure("org.freedesktop.DBus.Error.ServiceUnknown",
            "Neither logind (org.freedesktop.login1) nor ConsoleKit "
            "(org.freedesktop.ConsoleKit) is available on the system bus");
    }

    static const PowerService* findService()
    {
        QDBusConnection connection = bus();
        if (!connection.isConnected())
            return nullptr;
        QDBusConnectionInterface* daemon = connection.interface();
        const QStringList activatable = daemon->activatableServiceNames().value();
        for (const PowerService* candidate : { &Logind, &ConsoleKit }) {
            const QString name = QString::fromLatin1(candidate->service);
            if (daemon->isServiceRegistered(name).value() || activatable.contains(name))
                return candidate;
        }
        return nullptr;
    }

    static PowerResult canPowerOff(const PowerService& service)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service.service, service.path, service.interface, QStringLiteral("CanPowerOff"));
        const QDBusReply<QString> reply = bus().call(call, QDBus::Block, CallTimeoutMs);
        if (!reply.isValid())
            return failureFrom(reply.error());
        if (reply.value() == QLatin1String("yes"))
            return PowerResult::success();
        // "challenge" needs an authorisation prompt, "no" and "na" are refusals; anything else is an
        // answer we do not know, and is not taken as a yes either.
        return PowerResult::failure(std::string(service.interface) + ".CanPowerOff",
            "CanPowerOff answered \"" + reply.value().toStdString() + "\"");
    }

    // The platform's way of telling the user why the machine goes down. Nobody may be listening (no
    // notification daemon), so this neither waits nor fails.
    static void notifyUser()
    {
        QDBusMessage notify = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("Notify"));
        notify << QStringLiteral("Zorvat定时关机") << 0u << QStringLiteral("system-shutdown")
               << QString::fromUtf8(ShutdownMessage) << QString() << QStringList() << QVariantMap() << 0;
        QDBusConnection::sessionBus().asyncCall(notify);
    }
};

} // namespace

std::unique_ptr<PowerOff> createSystemPowerOff()
{
    return std::make_unique<LogindPowerOff>();
}

} // namespace zrv
