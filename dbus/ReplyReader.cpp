// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplyReader.h"

#include "BusCall.h"

#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QMutex>
#include <QPointer>
#include <QThread>

#include <mutex>

namespace zrv::dbus {

namespace {

// D-Bus error names are at most 255 characters by the bus's own rules; a signature is shown only to tell
// that it was the wrong one.
constexpr qsizetype MaxErrorName = 255;
constexpr qsizetype MaxSignatureShown = 64;

class ReadingThread final : public QThread
{
public:
    ~ReadingThread() override
    {
        quit();
        wait();
    }
};

// One thread for the whole program: replies are few, and a reader only ever keeps a little of each.
QThread* readingThread()
{
    static QBasicMutex mutex;
    static QPointer<QThread> thread;
    const std::lock_guard lock(mutex);
    if (!thread) {
        auto* created = new ReadingThread;
        created->setObjectName(QStringLiteral("D-Bus replies"));
        // Owned by the application, so that it ends with it, while Qt's D-Bus is still there.
        if (QCoreApplication* application = QCoreApplication::instance();
            application && application->thread() == QThread::currentThread())
            created->setParent(application);
        created->start();
        thread = created;
    }
    return thread;
}

} // namespace

QString failureText(const QDBusMessage& reply, QLatin1StringView expectedSignature)
{
    switch (reply.type()) {
    case QDBusMessage::ReplyMessage:
        if (reply.signature() == expectedSignature)
            return {};
        return QStringLiteral("an answer of the signature \"%1\" instead of \"%2\"")
            .arg(reply.signature().left(MaxSignatureShown), expectedSignature);
    case QDBusMessage::ErrorMessage:
        return (reply.errorName().left(MaxErrorName) + QLatin1String(": ")
            + reply.errorMessage().left(MaxErrorText))
            .left(MaxErrorText);
    default:
        return QStringLiteral("no answer");
    }
}

namespace detail {

void Relay::receive(const QDBusMessage& message)
{
    if (std::optional<QVariant> result = m_reader(message))
        emit read(*result);
}

void startCall(Relay* relay, const QDBusConnection& bus, const QDBusMessage& message, int timeoutMs)
{
    relay->moveToThread(readingThread());
    QMetaObject::invokeMethod(
        relay,
        [relay, bus, message, timeoutMs] {
            // Made here, the watcher is told here of the reply; and since it is the only holder of the
            // call, the reply is freed here too, with the relay.
            auto* watcher = new QDBusPendingCallWatcher(asyncCall(bus, message, timeoutMs), relay);
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, relay,
                [relay](QDBusPendingCallWatcher* finished) {
                    relay->receive(finished->reply());
                    relay->deleteLater();
                });
        },
        Qt::QueuedConnection);
}

void startListening(Relay* relay, QObject* receiver, const QDBusConnection& bus, const QString& service,
    const QString& path, const QString& interface, const QString& name)
{
    QObject::connect(receiver, &QObject::destroyed, relay, &QObject::deleteLater);
    relay->moveToThread(readingThread());
    QMetaObject::invokeMethod(
        relay,
        [relay, bus, service, path, interface, name] {
            // Connected from here, Qt delivers the signals here; and the asking thread does not wait while
            // Qt's D-Bus thread puts the match in place.
            QDBusConnection(bus).connect(service, path, interface, name, relay, SLOT(receive(QDBusMessage)));
        },
        Qt::QueuedConnection);
}

} // namespace detail

} // namespace zrv::dbus
