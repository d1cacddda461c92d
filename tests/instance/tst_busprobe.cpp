// SPDX-License-Identifier: GPL-3.0-or-later
// The session bus probe against the private session bus and against sockets that stand for a stopped or
// stalling bus daemon: it tells them apart within its time limit, as libdbus would find them.
#include "SessionBusProbe.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using zrv::instance::BusAnswer;

// Registers BusAnswer with Qt's metatype system so that QTest::addColumn and QFETCH can carry it
// as a column type.
Q_DECLARE_METATYPE(BusAnswer)

namespace {

// The time limit given to each probe; probe() allows 300 ms of slack on top of it, so a row must
// finish within 700 ms.
constexpr std::chrono::milliseconds Limit { 400 };

// A listening socket that is never accepted from: what a stopped bus daemon looks like to a client, whose
// connect still completes into the listen queue.
class Listener
{
public:
    // At `path` in the file system, or in the abstract namespace when `abstract`; on 127.0.0.1 when empty.
    explicit Listener(const QString& path, bool abstract = false, bool listening = true)
    {
        // An empty path selects TCP: the zero-initialised address leaves sin_port at 0, so bind
        // picks a free loopback port, and getsockname reads that port back.
        if (path.isEmpty()) {
            m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            socklen_t length = sizeof address;
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
            // m_port stays 0 for every Unix socket, and probe() relies on that to fill "%1" only
            // for the TCP row.
            m_port = ntohs(address.sin_port);
        } else {
            // For an abstract name, the zero-initialised sun_path keeps its first byte NUL and the
            // name is copied after it. The length passed to bind counts exactly the name's bytes,
            // with no terminator, because every byte of an abstract name is significant.
            m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const QByteArray name = path.toLocal8Bit();
            std::memcpy(address.sun_path + (abstract ? 1 : 0), name.constData(), size_t(name.size()));
            ::bind(m_fd, reinterpret_cast<sockaddr*>(&address),
                socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + size_t(name.size())));
        }
        // A socket that is bound but never listened on refuses connections; this is the "closed"
        // row, which expects Absent.
        if (listening)
            ::listen(m_fd, 16);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    // Setting m_stop makes the server thread leave its 50 ms poll loops or its 20 ms sleep. The
    // thread is joined before m_fd is closed so that it never polls a closed descriptor.
    ~Listener()
    {
        m_stop = true;
        if (m_server.joinable())
            m_server.join();
        ::close(m_fd);
    }

    quint16 port() const { return m_port; }

    // Takes one client in and says OK to its authentication, then answers nothing: a bus that stalls once
    // connected.
    void acceptAndStall()
    {
        // The thread captures this; the destructor's join keeps the Listener alive for as long as
        // the thread runs.
        m_server = std::thread([this] {
            pollfd entry { m_fd, POLLIN, 0 };
            // Polls in 50 ms slices so that m_stop is checked between waits; the loop ends on
            // readiness or on a poll error.
            while (!m_stop && ::poll(&entry, 1, 50) == 0) { }
            if (m_stop)
                return;
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            char buffer[512];
            QByteArray received;
            // Reads until a CRLF arrives, meaning the client's first authentication line is
            // complete. The loop also stops on EOF, on a read error, or on m_stop.
            while (!m_stop && !received.contains("\r\n")) {
                pollfd wait { client, POLLIN, 0 };
                if (::poll(&wait, 1, 50) > 0) {
                    const ssize_t got = ::read(client, buffer, sizeof buffer);
                    if (got <= 0)
                        break;
                    received.append(buffer, got);
                }
            }
            // An OK line carrying a 32-hex-digit server id; sizeof ok - 1 leaves the string's
            // terminating NUL out of the write.
            const char ok[] = "OK 0123456789abcdef0123456789abcdef\r\n";
            if (::write(client, ok, sizeof ok - 1) < 0)
                qWarning("could not answer the probe's authentication");
            // Keeps the client connected without reading or writing anything more, so the probe
            // sees only silence after authentication.
            while (!m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::close(client);
        });
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    // Atomic because the test thread writes it and the server thread reads it.
    std::atomic<bool> m_stop { false };
    std::thread m_server;
};

// The private session bus's address with every byte of its path escaped, as D-Bus allows.
QString escapedSessionBus()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // Takes the text after the first "path=" up to the next comma; for example,
    // "unix:path=/tmp/b,guid=x" gives "/tmp/b".
    const QString path = address.section(QStringLiteral("path="), 1).section(QLatin1Char(','), 0, 0);
    QString escaped;
    for (const char byte : path.toLocal8Bit())
        escaped += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0'));
    return QStringLiteral("unix:path=") + escaped;
}

} // namespace

class BusProbeTest : public QObject
{
    Q_OBJECT

private:
    // Holds the sockets made by the rows; its path is also used as XDG_RUNTIME_DIR in
    // sessionBusFromTheEnvironment.
    QTemporaryDir m_directory;

    QString socketPath(const char* name) const { return m_directory.filePath(QLatin1String(name)); }

private slots:
    void initTestCase()
    {
        // The wrapper script sets this variable and provides the private session bus whose address
        // every "Answers" row uses.
        if (qEnvironmentVariableIsEmpty("ZRV_PRIVATE_SYSTEM_BUS"))
            QFAIL("run through tests/support/private-system-bus.sh: this test needs a private session bus");
        QVERIFY(m_directory.isValid());
    }

    void probe_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<BusAnswer>("answer");
        // Sockets made for the row, by name: "stopped" and "stalling" listen, "closed" is bound only.
        QTest::addColumn<QString>("socket");

        const QString session = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        const QString stopped = socketPath("stopped");
        QTest::newRow("the session bus") << session << BusAnswer::Answers << "";
        QTest::newRow("its path escaped") << escapedSessionBus() << BusAnswer::Answers << "";
        QTest::newRow("nothing at the path") << "unix:path=/nonexistent/bus" << BusAnswer::Absent << "";
        QTest::newRow("a socket nobody listens on")
            << "unix:path=" + socketPath("closed") << BusAnswer::Absent << "closed";
        QTest::newRow("a stopped daemon") << "unix:path=" + stopped << BusAnswer::Silent << "stopped";
        QTest::newRow("a stopped daemon, abstract")
            << "unix:abstract=" + stopped << BusAnswer::Silent << "stopped abstract";
        // probe() replaces "%1" with the port that the TCP Listener was bound to.
        QTest::newRow("a stopped daemon on tcp")
            << "tcp:host=127.0.0.1,port=%1" << BusAnswer::Silent << "stopped tcp";
        QTest::newRow("takes in, answers no call")
            << "unix:path=" + socketPath("stalling") << BusAnswer::Silent << "stalling";
        QTest::newRow("the first gone, the second there")
            << "unix:path=/nonexistent/bus;" + session << BusAnswer::Answers << "";
        // The first address connects but never answers, so the probe reports Silent rather than
        // moving on to the working second address.
        QTest::newRow("the first stopped: libdbus waits there")
            << "unix:path=" + stopped + ";" + session << BusAnswer::Silent << "stopped";
        // No probing is done for autolaunch: the expected answer is Unchecked.
        QTest::newRow("autolaunch") << "autolaunch:" << BusAnswer::Unchecked << "";
        QTest::newRow("the first gone, then autolaunch")
            << "unix:path=/nonexistent/bus;autolaunch:" << BusAnswer::Unchecked << "";
        // Text that parses as no address yields Absent, the same as a missing socket.
        QTest::newRow("not an address") << "nonsense" << BusAnswer::Absent << "";
        QTest::newRow("a bad escape") << "unix:path=/tmp/%zz" << BusAnswer::Absent << "";
        QTest::newRow("the shut-out address") << "disabled:" << BusAnswer::Unchecked << "";
    }

    void probe()
    {
        QFETCH(QString, address);
        QFETCH(BusAnswer, answer);
        QFETCH(QString, socket);
        // The listener is built from the row's "socket" name. "stopped abstract" reuses the
        // stopped file path as an abstract name, so no file is created for it.
        std::unique_ptr<Listener> listener;
        if (socket == QLatin1String("closed"))
            listener = std::make_unique<Listener>(socketPath("closed"), false, false);
        else if (socket == QLatin1String("stopped"))
            listener = std::make_unique<Listener>(socketPath("stopped"));
        else if (socket == QLatin1String("stopped abstract"))
            listener = std::make_unique<Listener>(socketPath("stopped"), true);
        else if (socket == QLatin1String("stopped tcp"))
            listener = std::make_unique<Listener>(QString());
        else if (socket == QLatin1String("stalling"))
            (listener = std::make_unique<Listener>(socketPath("stalling")))->acceptAndStall();
        // Only the TCP listener has a nonzero port.
        if (listener && listener->port())
            address = address.arg(listener->port());
        // Removes the socket files after the row, including when a QCOMPARE returns early. Without
        // this, a later row binding the same path would fail because the file already exists.
        const auto removeSockets = qScopeGuard([this] {
            for (const char* name : { "closed", "stopped", "stalling" })
                ::unlink(qPrintable(socketPath(name)));
        });

        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(zrv::instance::probeBusAddress(address.toStdString(), Limit), answer);
        // The failure message shows the measured milliseconds.
        QVERIFY2(elapsed.elapsed() < Limit.count() + 300, qPrintable(QString::number(elapsed.elapsed())));
    }

    // Unset or empty, libdbus looks for $XDG_RUNTIME_DIR/bus before it autolaunches a bus through X11; so
    // does the probe.
    void sessionBusFromTheEnvironment_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("runtimeBus"); // a stopped daemon's socket at $XDG_RUNTIME_DIR/bus
        QTest::addColumn<BusAnswer>("answer");
        // With the real address set, the probe reaches the private bus.
        QTest::newRow("set") << true << qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS") << true
                             << BusAnswer::Answers;
        // An empty value is treated as unset, so the stopped socket at $XDG_RUNTIME_DIR/bus is
        // what gets probed, giving Silent.
        QTest::newRow("set but empty: as unset") << true << "" << true << BusAnswer::Silent;
        QTest::newRow("unset, a stopped runtime bus") << false << "" << true << BusAnswer::Silent;
        // No socket at $XDG_RUNTIME_DIR/bus leaves only autolaunch, which the probe reports as
        // Unchecked.
        QTest::newRow("unset, no runtime bus: autolaunch") << false << "" << false << BusAnswer::Unchecked;
    }

    void sessionBusFromTheEnvironment()
    {
        QFETCH(bool, set);
        QFETCH(QString, value);
        QFETCH(bool, runtimeBus);
        QFETCH(BusAnswer, answer);
        const QByteArray session = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        // Puts back both variables and removes the "bus" socket file, so that the next row can
        // bind it again.
        const auto restore = qScopeGuard([&] {
            qputenv("DBUS_SESSION_BUS_ADDRESS", session);
            qputenv("XDG_RUNTIME_DIR", runtime);
            ::unlink(qPrintable(socketPath("bus")));
        });
        if (set)
            qputenv("DBUS_SESSION_BUS_ADDRESS", value.toLocal8Bit());
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Points the runtime directory at the temporary directory, so that $XDG_RUNTIME_DIR/bus is
        // exactly socketPath("bus").
        qputenv("XDG_RUNTIME_DIR", m_directory.path().toLocal8Bit());
        std::unique_ptr<Listener> listener;
        if (runtimeBus)
            listener = std::make_unique<Listener>(socketPath("bus"));
        QCOMPARE(zrv::instance::probeSessionBus(Limit), answer);
    }
};

QTEST_GUILESS_MAIN(BusProbeTest)
#include "tst_busprobe.moc"
