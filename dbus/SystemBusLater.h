// SPDX-License-Identifier: GPL-3.0-or-later
// The system bus connection, made on a thread of its own: connecting waits for as long as the bus daemon
// does not answer, and the window thread must never wait for that.
#pragma once

#include <QDBusConnection>
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <thread>

namespace zrv {

class SystemBusLater
{
public:
    // ready runs on the receiver's thread once the connection is there (connected or not).
    SystemBusLater(QObject* receiver, std::function<void(const QDBusConnection&)> ready)
        : m_thread([receiver, ready = std::move(ready)] {
            const QDBusConnection bus = QDBusConnection::systemBus();
            QMetaObject::invokeMethod(
                receiver, [ready, bus] { ready(bus); }, Qt::QueuedConnection);
        })
    {
    }
    // The receiver lives at least as long as this: the thread is joined before it goes.
    ~SystemBusLater() { m_thread.join(); }
    SystemBusLater(const SystemBusLater&) = delete;
    SystemBusLater& operator=(const SystemBusLater&) = delete;

private:
    std::thread m_thread;
};

} // namespace zrv
