// SPDX-License-Identifier: GPL-3.0-or-later
// A mock power service (python3-dbusmock) on the private system bus of tests/support/private-system-bus.sh.
#pragma once

#include "MockCalls.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace zrv::test {

// True only when the system bus is the private one started for the tests: a power test must never reach
// the machine's real logind.
inline bool onPrivateSystemBus(QString* why)
{
    const QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    const QByteArray expected = qgetenv("ZRV_PRIVATE_SYSTEM_BUS");
    if (address.isEmpty() || expected.isEmpty() || address != expected) {
        *why = QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS is not the private bus of private-system-bus.sh");
        return false;
    }
    if (address.contains("/run/dbus/") || address.contains("/var/run/dbus/")) {
        *why = QStringLiteral("the system bus address points at the machine's own bus");
        return false;
    }
    return true;
}

// The private bus daemon's own process, as it tells it: tests stop it (SIGSTOP) to freeze the bus.
inline qint64 busDaemonPid()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("GetConnectionUnixProcessID"));
    call << QStringLiteral("org.freedesktop.DBus");
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().constFirst().toLongLong() : 0;
}

class MockService
{
public:
    struct Kind
    {
        QString busName;
        QString path;
        QString interface;
        QStringList arguments; // for python3 -m dbusmock
    };

    static Kind logind()
    {
        return { QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"),
            { QStringLiteral("--system"), QStringLiteral("-t"), QStringLiteral("logind") } };
    }

    static Kind consoleKit()
    {
        const QString name = QStringLiteral("org.freedesktop.ConsoleKit");
        const QString path = QStringLiteral("/org/freedesktop/ConsoleKit/Manager");
        const QString interface = QStringLiteral("org.freedesktop.ConsoleKit.Manager");
        return { name, path, interface, { QStringLiteral("--system"), name, path, interface } };
    }

    explicit MockService(Kind kind)
        : m_kind(std::move(kind))
    {
    }
    ~MockService() { stop(); }

    bool start()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
            QStringList { QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("-l"), logPath() }
                + m_kind.arguments);
        QDeadlineTimer deadline(10'000);
        while (!deadline.hasExpired()) {
            if (QDBusConnection::systemBus().interface()->isServiceRegistered(m_kind.busName).value())
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(20);
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
        // Wait until the bus has dropped the name, so that the next case does not see it.
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()
            && QDBusConnection::systemBus().interface()->isServiceRegistered(m_kind.busName).value())
            QThread::msleep(20);
    }

    // Replaces (or adds) a method of the mock; code is python run inside the mock.
    bool addMethod(
        const QString& method, const QString& inSignature, const QString& outSignature, const QString& code)
    {
        QDBusMessage call = mockCall(QStringLiteral("AddMethod"));
        call << m_kind.interface << method << inSignature << outSignature << code;
        return QDBusConnection::systemBus().call(call).type() == QDBusMessage::ReplyMessage;
    }

    // Lays a template over the mock: a file of python3-dbusmock methods, such as logind_late_answers.py.
    bool addTemplate(const QString& path, const QVariantMap& parameters)
    {
        QDBusMessage call = mockCall(QStringLiteral("AddTemplate"));
        call << path << parameters;
        return QDBusConnection::systemBus().call(call).type() == QDBusMessage::ReplyMessage;
    }

    // When each call of the method came, as the mock logged it: seconds since the epoch, to the
    // millisecond (GetMethodCalls only has whole seconds).
    QList<double> loggedTimes(const QString& method) const
    {
        QList<double> times;
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return times;
        while (!log.atEnd()) {
            const QList<QByteArray> fields = log.readLine().simplified().split(' ');
            if (fields.size() >= 2 && fields[1] == method.toUtf8())
                times.append(fields[0].toDouble());
        }
        return times;
    }

    // The arguments of each call of the method so far.
    QList<QVariantList> calls(const QString& method)
    {
        QDBusMessage call = mockCall(QStringLiteral("GetMethodCalls"));
        call << method;
        const QDBusMessage reply = QDBusConnection::systemBus().call(call);
        return methodCallArguments(reply);
    }

private:
    QDBusMessage mockCall(const QString& method) const
    {
        return QDBusMessage::createMethodCall(
            m_kind.busName, m_kind.path, QStringLiteral("org.freedesktop.DBus.Mock"), method);
    }

    QString logPath() const { return m_logDir.filePath(QStringLiteral("mock.log")); }

    Kind m_kind;
    QTemporaryDir m_logDir;
    QProcess m_process;
};

} // namespace zrv::test
