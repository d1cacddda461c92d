// SPDX-License-Identifier: GPL-3.0-or-later
// The idle-suspend inhibitor against a mock logind (private system bus) and a mock desktop portal
// (private session bus): one lock while held, none after each way of letting go.
#include "IdleInhibitor.h"
#include "MockLogind.h"
#include "SessionMock.h"
#include "StallWatchdog.h"

#include <QDBusArgument>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using zrv::IdleInhibitor;
using State = zrv::IdleInhibitor::State;

namespace {

// The longest the window thread may be kept from its events by anything a peer sends; the tests allow
// twice that, for a machine busy with other work.
constexpr qint64 StallBoundMs = 50;

// One row of logind's ListInhibitors; the uid and pid are read at 681 but not kept.
struct Lock
{
    QString what, who, why, mode;
};

// Asks logind on the system bus, blocking for up to 5000 ms. An error or a timeout yields an empty
// list.
QList<Lock> logindLocks()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("ListInhibitors"));
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
    QList<Lock> result;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return result;
    // The reply's first argument is an array of structures. All six fields must be read in
    // signature order, or the following entries would be misread.
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        Lock lock;
        uint uid = 0;
        uint pid = 0;
        list.beginStructure();
        list >> lock.what >> lock.who >> lock.why >> lock.mode >> uid >> pid;
        list.endStructure();
        result.append(lock);
    }
    list.endArray();
    return result;
}

// A mock desktop portal on the session bus, built from ZRV_PORTAL_TEMPLATE. parameters goes to the
// template, as with {"fail": true} at 863.
zrv::test::SessionMock portal(const QString& parameters = {})
{
    return zrv::test::SessionMock(QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral(ZRV_PORTAL_TEMPLATE), parameters);
}

struct PortalRequest
{
    QString path;
    uint flags = 0;
    QString reason;
};

// Decodes the mock's ListHeld reply the same way as logindLocks, field by field: an object path,
// the flags and the reason.
QList<PortalRequest> portalHeld(zrv::test::SessionMock& mock)
{
    const QDBusMessage reply = mock.mockCall(QStringLiteral("ListHeld"), {});
    QList<PortalRequest> result;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return result;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        PortalRequest request;
        QDBusObjectPath path;
        list.beginStructure();
        list >> path >> request.flags >> request.reason;
        list.endStructure();
        request.path = path.path();
        result.append(request);
    }
    list.endArray();
    return result;
}

// value(0) yields an invalid QVariant, and so 0, when the reply has no arguments.
uint portalCloses(zrv::test::SessionMock& mock)
{
    return mock.mockCall(QStringLiteral("CloseCount"), {}).arguments().value(0).toUInt();
}

// qWaitFor keeps the event loop turning, so D-Bus replies are delivered while the test waits; it
// gives false once ms run out.
bool waitForState(IdleInhibitor& inhibitor, State state, int ms = 5000)
{
    return QTest::qWaitFor([&] { return inhibitor.state() == state; }, ms);
}

} // namespace

class IdleInhibitorTest : public QObject
{
    Q_OBJECT

private:
    // A fresh mock logind for each test, made in init and dropped in cleanup, so no test sees
    // another's locks.
    std::unique_ptr<zrv::test::MockService> m_logind;

private slots:
    // The whole run fails unless both checks succeed; why receives the reason to report.
    void initTestCase()
    {
        QString why;
        if (!zrv::test::onPrivateSystemBus(&why) || !zrv::test::onPrivateSessionBus(&why))
            QFAIL(qPrintable(why));
    }

    void init()
    {
        m_logind = std::make_unique<zrv::test::MockService>(zrv::test::MockService::logind());
        QVERIFY(m_logind->start());
    }

    void cleanup() { m_logind.reset(); }

    // Each way of letting go: 0 release(), 1 release() twice, 2 destruction, 3 release() then destruction.
    void logindLockHeldThenDropped_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("release") << 0;
        QTest::newRow("release twice") << 1;
        QTest::newRow("destroyed while held (Exit)") << 2;
        QTest::newRow("released, then destroyed") << 3;
    }

    void logindLockHeldThenDropped()
    {
        QFETCH(int, way);
        auto inhibitor = std::make_unique<IdleInhibitor>(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
        QSignalSpy changes(inhibitor.get(), &IdleInhibitor::stateChanged);
        inhibitor->acquire();
        QVERIFY(waitForState(*inhibitor, State::HeldByLogind));
        // The count of 1 just below checks that this second acquire added no lock.
        inhibitor->acquire(); // held already: no second lock
        QList<Lock> locks = logindLocks();
        QCOMPARE(locks.size(), 1);
        QCOMPARE(
            locks[0].what, QStringLiteral("idle")); // never "sleep": the user's own suspend stays possible
        QCOMPARE(locks[0].who, QStringLiteral("Zorvat定时关机"));
        QCOMPARE(locks[0].mode, QStringLiteral("block"));
        QVERIFY(!locks[0].why.isEmpty());

        // Ways 0, 1 and 3 release, way 1 releases a second time, and ways 2 and 3 destroy the
        // inhibitor.
        if (way == 0 || way == 1 || way == 3)
            inhibitor->release();
        if (way == 1)
            inhibitor->release();
        if (way == 2 || way == 3)
            inhibitor.reset();
        // The lock is given back asynchronously, so the count is polled for up to 5 s.
        QTRY_COMPARE_WITH_TIMEOUT(logindLocks().size(), 0, 5000);
        // Only ways 0 and 1 still have an inhibitor whose state can be read.
        if (inhibitor)
            QCOMPARE(inhibitor->state(), State::Released);
    }

    // Releasing before any reply takes effect at once. After the second acquire exactly one lock
    // may remain, so whatever the first request was granted must be given back.
    void releasedWhileOnItsWay()
    {
        IdleInhibitor inhibitor(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
        inhibitor.acquire();
        inhibitor.release();
        QCOMPARE(inhibitor.state(), State::Released);
        // Armed again at once: exactly one lock comes of the two requests.
        inhibitor.acquire();
        QVERIFY(waitForState(inhibitor, State::HeldByLogind));
        QCOMPARE(logindLocks().size(), 1);
        inhibitor.release();
        QTRY_COMPARE_WITH_TIMEOUT(logindLocks().size(), 0, 5000);
    }

    // The probe's request goes out after the first one, so once the probe holds its lock the first
    // answer has had time to arrive. Zero locks after the probe lets go show that the late lock
    // was returned as well.
    void releasedBeforeAnyAnswer()
    {
        IdleInhibitor inhibitor(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
        QSignalSpy changes(&inhibitor, &IdleInhibitor::stateChanged);
        inhibitor.acquire();
        inhibitor.release();
        // The answer still comes; once a later lock is held and dropped, nothing of the first is left.
        IdleInhibitor probe(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
        probe.acquire();
        QVERIFY(waitForState(probe, State::HeldByLogind));
        probe.release();
        QTRY_COMPARE_WITH_TIMEOUT(logindLocks().size(), 0, 5000);
        QCOMPARE(inhibitor.state(), State::Released);
    }

    void portalIsPreferred_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("release") << false;
        QTest::newRow("destroyed while held (Exit)") << true;
    }

    // With a portal present, the portal holds the lock and logind holds none. Letting go, either
    // way, must send exactly one Close.
    void portalIsPreferred()
    {
        QFETCH(bool, destroy);
        auto mock = portal();
        QVERIFY(mock.start());
        auto inhibitor = std::make_unique<IdleInhibitor>(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
        inhibitor->acquire();
        QVERIFY(waitForState(*inhibitor, State::HeldByPortal));
        const QList<PortalRequest> held = portalHeld(mock);
        QCOMPARE(held.size(), 1);
        QCOMPARE(held[0].flags, 4u); // suspend only: the screen may still lock while the machine waits
        QVERIFY(!held[0].reason.isEmpty());
        QCOMPARE(logindLocks().size(), 0);

        if (destroy)
            inhibitor.reset();
        else
            inhibitor->release();
        QTRY_COMPARE_WITH_TIMEOUT(portalHeld(mock).size(), 0, 5000);
        QCOMPARE(portalCloses(mock), 1u);
        QCOMPARE(logindLocks().size(), 0);
        // A release and destruction after the request is already closed must add no Inhibit or
        // Close call, as the checks below confirm.
        if (inhibitor) {
            inhibitor->release();
            inhibitor.reset();
        }
        // No second Close for the same request.
        QCOMPARE(mock.calls(QStringLiteral("Inhibit")).size(), 1);
        QCOMPARE(portalCloses(mock), 1u);
    }

    // With {"fail": true} the portal mock grants nothing, and the inhibitor falls back to logind.
    void portalWithoutBackendFallsBackToLogind()
    {
        auto mock = portal(QStringLiteral("{\"fail\": true}"));
        QVERIFY(mock.start());
        IdleInhibitor inhibitor(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
        inhibitor.acquire();
        QVERIFY(waitForState(inhibitor, State::HeldByLogind));
        QCOMPARE(logindLocks().size(), 1);
        QCOMPARE(portalHeld(mock).size(), 0);
    }

    // The frozen portal never answers. The 500 ms timeout bounds that wait, so the state is
    // Acquiring right after acquire and then becomes HeldByLogind.
    void frozenPortalFallsBackToLogind()
    {
        auto mock = portal();
        QVERIFY(mock.start());
        mock.freeze();
        IdleInhibitor inhibitor(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
        inhibitor.setTimeoutMs(500);
        inhibitor.acquire();
        QCOMPARE(inhibitor.state(), State::Acquiring);
        QVERIFY(waitForState(inhibitor, State::HeldByLogind, 5000));
        QCOMPARE(logindLocks().size(), 1);
        inhibitor.release();
        QTRY_COMPARE_WITH_TIMEOUT(logindLocks().size(), 0, 5000);
        mock.resume();
    }

    // The window hands the system bus over a moment after it starts; a machine may have no bus at all.
    void systemBusLater_data()
    {
        // An empty bus never calls setSystemBus. "none" hands over a connection by a name that was
        // never opened, so it is not connected. Both rows expect Unavailable.
        QTest::addColumn<QString>("bus");
        QTest::addColumn<bool>("releaseFirst");
        QTest::addColumn<State>("expected");
        QTest::newRow("comes after the request") << "system" << false << State::HeldByLogind;
        QTest::newRow("comes after a release") << "system" << true << State::Released;
        QTest::newRow("never comes") << "" << false << State::Unavailable;
        QTest::newRow("not connected") << "none" << false << State::Unavailable;
    }

    void systemBusLater()
    {
        QFETCH(QString, bus);
        QFETCH(bool, releaseFirst);
        QFETCH(State, expected);
        // No portal on the session bus: the lock is logind's.
        IdleInhibitor inhibitor(QDBusConnection::sessionBus(), std::nullopt);
        // The 1000 ms timeout bounds the wait for the bus; the 1500 ms wait at 920 lies past it.
        inhibitor.setTimeoutMs(1000);
        inhibitor.acquire();
        if (releaseFirst) {
            QTest::qWait(100); // the portal's refusal is in: the lock now waits for the bus
            inhibitor.release();
        }
        if (!bus.isEmpty()) {
            // The inhibitor is the timer's context, and the call runs from the event loop about
            // 200 ms in, while waitForState is spinning.
            QTimer::singleShot(200, &inhibitor, [&] {
                inhibitor.setSystemBus(bus == QLatin1String("system") ? QDBusConnection::systemBus()
                                                                      : QDBusConnection(QStringLiteral("zrv-test-no-bus")));
            });
        }
        QVERIFY(waitForState(inhibitor, expected, 5000));
        QTest::qWait(1500); // past the wait for the bus: nothing changes any more
        QCOMPARE(inhibitor.state(), expected);
        // Only a bus that arrives while the request is still wanted leaves a lock.
        QCOMPARE(logindLocks().size(), expected == State::HeldByLogind ? 1 : 0);
    }

    // A portal or a logind that answers with megabytes: the window thread does not notice, and a handle
    // too long to be one is no handle.
    void hostileAnswersDoNotHoldUpTheWindow_data()
    {
        // code is Python that the mock runs as the method's body, with ret as the value it
        // returns.
        QTest::addColumn<QString>("peer"); // "portal", or "logind" with no portal there
        QTest::addColumn<QString>("outSignature");
        QTest::addColumn<QString>("code"); // python, run by the mock
        QTest::addColumn<State>("expected");
        QTest::newRow("portal: an error of 10 MB")
            << "portal"
            << "o"
            << "raise dbus.exceptions.DBusException('x' * 10_000_000, name='org.example.Error.Flood')"
            << State::HeldByLogind;
        QTest::newRow("portal: a request path of 10 MB")
            << "portal"
            << "o"
            << "ret = dbus.ObjectPath('/' + 'x' * 10_000_000)" << State::HeldByLogind;
        QTest::newRow("portal: a million strings instead of a path")
            << "portal"
            << "as"
            << "ret = ['x-%07d' % i for i in range(1_000_000)]" << State::HeldByLogind;
        QTest::newRow("logind: a million strings instead of a lock")
            << "logind"
            << "as"
            << "ret = ['x-%07d' % i for i in range(1_000_000)]" << State::Unavailable;
    }

    // A portal that floods makes the inhibitor fall back to logind; a flooding logind, with no
    // portal running, leaves it Unavailable. The watchdog records the longest stall of this thread
    // from acquire onward, which must stay under 2 × StallBoundMs.
    void hostileAnswersDoNotHoldUpTheWindow()
    {
        QFETCH(QString, peer);
        QFETCH(QString, outSignature);
        QFETCH(QString, code);
        QFETCH(State, expected);
        // The portal mock is started only for portal rows. For logind rows no portal runs and
        // logind's Inhibit is replaced instead.
        auto mock = portal();
        if (peer == QLatin1String("portal")) {
            QVERIFY(mock.start());
            const QDBusMessage added = mock.mockCall(QStringLiteral("AddMethod"),
                { QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"),
                    QStringLiteral("sua{sv}"), outSignature, code });
            QCOMPARE(added.type(), QDBusMessage::ReplyMessage);
        } else {
            QVERIFY(
                m_logind->addMethod(QStringLiteral("Inhibit"), QStringLiteral("ssss"), outSignature, code));
        }
        IdleInhibitor inhibitor(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
        zrv::test::StallWatchdog watchdog;
        watchdog.start();
        inhibitor.acquire();
        QVERIFY(waitForState(inhibitor, expected, 10'000));
        // Waiting 200 ms more brings the freeing of the large reply inside the watchdog's
        // measurement.
        QTest::qWait(200); // whatever is still to be freed
        const qint64 stall = watchdog.longestMs();
        qInfo("longest stall of the window thread: %lld ms", static_cast<long long>(stall));
        QVERIFY2(stall < 2 * StallBoundMs, qPrintable(QString::number(stall)));
        inhibitor.release();
        QTRY_COMPARE_WITH_TIMEOUT(logindLocks().size(), 0, 5000);
    }

    // With the mock logind dropped and no portal started, acquire ends Unavailable, and a release
    // from there still gives Released.
    void nothingToAsk()
    {
        m_logind.reset();
        IdleInhibitor inhibitor(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
        inhibitor.acquire();
        QVERIFY(waitForState(inhibitor, State::Unavailable));
        inhibitor.release();
        QCOMPARE(inhibitor.state(), State::Released);
    }
};

QTEST_GUILESS_MAIN(IdleInhibitorTest)
#include "tst_idleinhibitor.moc"
