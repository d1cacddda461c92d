// SPDX-License-Identifier: GPL-3.0-or-later
// Replies and signals from D-Bus peers, read on a thread of their own. A peer can send a hundred megabytes
// where a word is expected; reading, cutting down and freeing that must not hold up the window, so only
// what a reader keeps of a message ever reaches the thread that asked.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace zrv::dbus {

// An error from a peer is shown to the user and logged: a name and a sentence are all it needs.
constexpr qsizetype MaxErrorText = 1000;

// Empty when the reply is an answer with the expected signature; otherwise why it is not ("name: message"
// of an error, or the signature that came instead), at most MaxErrorText characters.
QString failureText(const QDBusMessage& reply, QLatin1StringView expectedSignature);

namespace detail {

// Carries a reader's result from the reading thread to the receiver. Made on the receiver's thread and
// connected there, so that a receiver that goes away takes the connection with it.
class Relay : public QObject
{
    Q_OBJECT
signals:
    void read(const QVariant& result);

public:
    using Reader = std::function<std::optional<QVariant>(const QDBusMessage&)>;
    explicit Relay(Reader reader)
        : m_reader(std::move(reader))
    {
    }

public slots:
    void receive(const QDBusMessage& message);

private:
    Reader m_reader;
};

void startCall(Relay* relay, const QDBusConnection& bus, const QDBusMessage& message, int timeoutMs);
void startListening(Relay* relay, QObject* receiver, const QDBusConnection& bus, const QString& service,
    const QString& path, const QString& interface, const QString& name);

} // namespace detail

// Calls a method without waiting: read gets the reply (or the error, after timeoutMs at the latest) on the
// reading thread, and what it returns comes to done on the receiver's thread; not at all once the receiver
// is gone. read runs on another thread: it may use its argument and nothing else.
template <typename Read, typename Done>
void callAndRead(const QDBusConnection& bus, const QDBusMessage& message, int timeoutMs, QObject* receiver,
    Read read, Done done)
{
    using Result = std::invoke_result_t<Read, const QDBusMessage&>;
    auto* relay = new detail::Relay([read = std::move(read)](const QDBusMessage& reply) {
        return std::optional<QVariant>(QVariant::fromValue(read(reply)));
    });
    QObject::connect(relay, &detail::Relay::read, receiver,
        [done = std::move(done)](const QVariant& result) mutable { done(result.value<Result>()); });
    detail::startCall(relay, bus, message, timeoutMs);
}

// Listens to a signal of a peer for as long as the receiver lives: read gets each one on the reading thread
// and returns what is worth passing on (std::nullopt: nothing), which comes to done on the receiver's thread.
// Signals that come before the match is in place on the bus (a moment after this returns) are missed.
template <typename Read, typename Done>
void listenAndRead(const QDBusConnection& bus, const QString& service, const QString& path,
    const QString& interface, const QString& name, QObject* receiver, Read read, Done done)
{
    using Result = typename std::invoke_result_t<Read, const QDBusMessage&>::value_type;
    auto* relay = new detail::Relay([read = std::move(read)](const QDBusMessage& message) {
        std::optional<Result> result = read(message);
        return result ? std::optional<QVariant>(QVariant::fromValue(std::move(*result))) : std::nullopt;
    });
    QObject::connect(relay, &detail::Relay::read, receiver,
        [done = std::move(done)](const QVariant& result) mutable { done(result.value<Result>()); });
    detail::startListening(relay, receiver, bus, service, path, interface, name);
}

} // namespace zrv::dbus
