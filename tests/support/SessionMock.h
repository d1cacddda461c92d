// SPDX-License-Identifier: GPL-3.0-or-later
// A python3-dbusmock template on the private session bus of tests/support/private-system-bus.sh: the
// notification server, the desktop portal.
#pragma once

#include "MockCalls.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace zrv::test {

// Returns false and fills in why when ZRV_PRIVATE_SYSTEM_BUS is unset or empty, so a test can skip
// rather than start mock servers on a session bus it does not own; why is written only on that
// path and must then point somewhere.
inline bool onPrivateSessionBus(QString* why)
{
    if (qEnvironmentVariableIsEmpty("ZRV_PRIVATE_SYSTEM_BUS")) {
        *why = QStringLiteral("not started by private-system-bus.sh: the session bus may be the user's own");
        return false;
    }
    return true;
}

class SessionMock
{
public:
    // template: a dbusmock template name or the path of a template file; parameters: JSON or empty.
    SessionMock(QString busName, QString path, QString templateName, QString parameters = {})
        : m_busName(std::move(busName))
        , m_path(std::move(path))
        , m_template(std::move(templateName))
        , m_parameters(std::move(parameters))
    {
    }
    ~SessionMock() { stop(); }

    // QProcess::start returns at once, so this polls every 20 ms, for at most 10 s, until the mock
    // owns its bus name. It gives up early once the child has exited, for example on a bad
    // template or parameters.
    bool start()
    {
        QStringList arguments { QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
            QStringLiteral("-t"), m_template };
        if (!m_parameters.isEmpty())
            arguments << QStringLiteral("-p") << m_parameters;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
        QDeadlineTimer deadline(10'000);
        while (!deadline.hasExpired()) {
            if (bus().interface()->isServiceRegistered(m_busName).value())
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(20);
        }
        return false;
    }

    // Continues a frozen child first: a stopped process leaves SIGTERM pending, and the 5 s wait
    // would then always end in a kill. It then waits up to 5 s for the name to leave the bus, so a
    // following start cannot find the old owner still registered and return true too soon.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        resume();
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        // Collects the child after a kill, too.
        m_process.waitForFinished(5000);
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() && bus().interface()->isServiceRegistered(m_busName).value())
            QThread::msleep(20);
    }

    // A server that holds its name and never answers.
    void freeze()
    {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP);
        // Remembered so that resume sends SIGCONT only to a child this object stopped.
        m_frozen = true;
    }
    void resume()
    {
        if (m_frozen)
            ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
        m_frozen = false;
    }

    // Calls a method of the mock's control interface on the default object path, or on the path
    // given, and blocks for at most 5 s. A D-Bus error comes back as an error message rather than
    // being thrown.
    QDBusMessage mockCall(const QString& method, const QVariantList& arguments, const QString& path = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            m_busName, path.isEmpty() ? m_path : path, QStringLiteral("org.freedesktop.DBus.Mock"), method);
        call.setArguments(arguments);
        return bus().call(call, QDBus::Block, 5000);
    }

    // The arguments of each call of the method so far, D-Bus variants unwrapped.
    QList<QVariantList> calls(const QString& method, const QString& path = {})
    {
        const QDBusMessage reply = mockCall(QStringLiteral("GetMethodCalls"), { method }, path);
        // The reply of GetMethodCalls is handed to methodCallArguments as it stands.
        return methodCallArguments(reply);
    }

    static QDBusConnection bus() { return QDBusConnection::sessionBus(); }

private:
    // The name that start waits for and that stop waits to see released.
    QString m_busName;
    // The object path that mockCall uses when the caller gives none.
    QString m_path;
    QString m_template;
    QString m_parameters;
    QProcess m_process;
    bool m_frozen = false;
};

} // namespace zrv::test
