// SPDX-License-Identifier: GPL-3.0-or-later
// One instance per session, on a private session bus: the name is held once, and a second start's
// command line reaches the running instance's countdown, or ends with the right status when it cannot.
#include "InstanceService.h"
#include "SecondStart.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>

using zrv::cli::Request;
using zrv::instance::InstanceService;
using Command = Request::Command;

namespace {

// The countdown side of a running instance, on a thread of its own as the window's is, keeping what it
// was asked.
struct RecordingCountdown
{
    QMutex mutex;
    QStringList calls;
    bool counting = false;
    zrv::instance::ArmAnswer armAnswer { zrv::cli::Success, QStringLiteral("armed") };
    QSemaphore* blockStatus = nullptr; // when set, Status waits for it: a window thread that hangs

    zrv::instance::CountdownControl control()
    {
        zrv::instance::CountdownControl result;
        result.arm = [this](QTime at) {
            const QMutexLocker lock(&mutex);
            calls << QStringLiteral("arm ") + at.toString(QStringLiteral("HH:mm:ss"));
            if (armAnswer.status == zrv::cli::Success)
                counting = true;
            return armAnswer;
        };
        result.cancel = [this] {
            const QMutexLocker lock(&mutex);
            calls << QStringLiteral("cancel");
            return std::exchange(counting, false);
        };
        result.status = [this] {
            if (blockStatus)
                blockStatus->acquire();
            const QMutexLocker lock(&mutex);
            calls << QStringLiteral("status");
            return counting ? QStringLiteral("counting") : QStringLiteral("idle");
        };
        result.raise = [this] {
            const QMutexLocker lock(&mutex);
            calls << QStringLiteral("raise");
        };
        return result;
    }

    QStringList takeCalls()
    {
        const QMutexLocker lock(&mutex);
        return std::exchange(calls, {});
    }
};

Request request(
    Command command, std::optional<QTime> at = std::nullopt, bool hide = false, bool dryRun = false)
{
    Request result;
    result.command = command;
    result.at = at;
    result.hide = hide;
    result.dryRun = dryRun;
    return result;
}

} // namespace

Q_DECLARE_METATYPE(Request)

class InstanceTest : public QObject
{
    Q_OBJECT

private:
    QThread m_windowThread;
    RecordingCountdown m_countdown;
    InstanceService* m_service = nullptr;
    QSemaphore m_release;

    // Another process's connection: the second start.
    static QDBusConnection secondStart()
    {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second start"));
    }

private slots:
    void initTestCase()
    {
        // The private-system-bus.sh wrapper gives this test a session bus of its own, where no real
        // zrv_shutdown can be reached or disturbed.
        if (qEnvironmentVariableIsEmpty("ZRV_PRIVATE_SYSTEM_BUS"))
            QFAIL("run through tests/support/private-system-bus.sh: this test needs a private session bus");
        m_windowThread.start();
        m_service = new InstanceService;
        m_service->setControl(m_countdown.control());
        m_service->moveToThread(&m_windowThread);
        QCOMPARE(m_service->claim(QDBusConnection::sessionBus()), InstanceService::Claim::Owner);
        // Qt holds back calls on the session bus until the event loop first runs, as the program's does
        // right after the window is made.
        QCoreApplication::processEvents();
    }

    void cleanupTestCase()
    {
        m_release.release(100);
        m_service->deleteLater();
        m_windowThread.quit();
        m_windowThread.wait();
    }

    void cleanup()
    {
        m_countdown.takeCalls();
        const QMutexLocker lock(&m_countdown.mutex);
        m_countdown.counting = false;
        m_countdown.armAnswer = { zrv::cli::Success, QStringLiteral("armed") };
    }

    void theNameIsHeldOnce()
    {
        const QString connection = QStringLiteral("another instance");
        {
            InstanceService another;
            QCOMPARE(another.claim(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection)),
                InstanceService::Claim::Taken);
        }
        QDBusConnection::disconnectFromBus(connection);
    }

    void handOver_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<bool>("counting"); // the running instance's state before
        QTest::addColumn<bool>("refuseArm");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("calls");

        const QTime at(23, 0, 5);
        QTest::newRow("no arguments: raise")
            << request(Command::Start) << false << false << 0 << "" << QStringList { "raise" };
        QTest::newRow("--status idle") << request(Command::Status) << false << false << 0 << "idle\n"
                                       << QStringList { "status" };
        QTest::newRow("--status counting") << request(Command::Status) << true << false << 0 << "counting\n"
                                           << QStringList { "status" };
        QTest::newRow("--cancel counting")
            << request(Command::Cancel) << true << false << 0 << "" << QStringList { "cancel" };
        QTest::newRow("--cancel idle")
            << request(Command::Cancel) << false << false << 1 << "" << QStringList { "cancel" };
        QTest::newRow("--at armed") << request(Command::Start, at) << false << false << 0 << "armed\n"
                                    << QStringList { "arm 23:00:05" };
        QTest::newRow("--at refused")
            << request(Command::Start, at) << false << true << 2 << "" << QStringList { "arm 23:00:05" };
        QTest::newRow("--at --hide: arms, no raise") << request(Command::Start, at,
            true) << false << false << 0 << "armed\n" << QStringList { "arm 23:00:05" };
        QTest::newRow("--hide: nothing")
            << request(Command::Start, std::nullopt, true) << false << false << 0 << "" << QStringList {};
        // A trial run must never arm the running instance's real countdown.
        QTest::newRow("--dry-run --at: refused, not armed")
            << request(Command::Start, at, false, true) << false << false << 2 << "" << QStringList {};
        QTest::newRow("--dry-run: refused") << request(Command::Start, std::nullopt, false, true) << false
                                            << false << 2 << "" << QStringList {};
    }

    void handOver()
    {
        QFETCH(Request, request);
        QFETCH(bool, counting);
        QFETCH(bool, refuseArm);
        QFETCH(int, exitStatus);
        QFETCH(QString, output);
        QFETCH(QStringList, calls);
        {
            const QMutexLocker lock(&m_countdown.mutex);
            m_countdown.counting = counting;
            if (refuseArm)
                m_countdown.armAnswer = { zrv::cli::Refused, QStringLiteral("not later today") };
        }
        const std::optional<zrv::instance::Outcome> outcome = zrv::instance::handOver(secondStart(), request);
        QVERIFY(outcome);
        QVERIFY2(outcome->exitStatus != zrv::cli::Failed, qPrintable(outcome->error));
        QCOMPARE(outcome->exitStatus, exitStatus);
        if (!output.isEmpty())
            QCOMPARE(outcome->output, output);
        // Refusals say why, on stderr.
        QCOMPARE(
            outcome->error.isEmpty(), exitStatus == zrv::cli::Success || request.command == Command::Cancel);
        if (refuseArm)
            QCOMPARE(outcome->error, QStringLiteral("not later today\n"));
        QCOMPARE(m_countdown.takeCalls(), calls);
    }

    // Scripts call the interface directly, with whatever text they have.
    void armRefusesAnInvalidTime_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("quoted"); // what the refusal shows of it
        QTest::newRow("hour 25") << "25:00" << "25:00";
        QTest::newRow("trailing newline") << "23:58\n" << "23:58\n";
        QTest::newRow("a megabyte") << QString(1 << 20, QLatin1Char('1')) << QString(24, QLatin1Char('1'));
    }

    void armRefusesAnInvalidTime()
    {
        QFETCH(QString, time);
        QFETCH(QString, quoted);
        QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(zrv::instance::ServiceName),
            QLatin1String(zrv::instance::ObjectPath), QLatin1String(zrv::instance::InterfaceName),
            QStringLiteral("Arm"));
        call << time;
        const QDBusMessage reply = secondStart().call(call, QDBus::Block, zrv::instance::CallTimeoutMs);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.arguments().value(0).toInt(), int(zrv::cli::Refused));
        const QString message = reply.arguments().value(1).toString();
        QVERIFY2(message.contains(quoted), qPrintable(message));
        QVERIFY2(message.size() < 200, qPrintable(QString::number(message.size())));
        QCOMPARE(m_countdown.takeCalls(), QStringList {});
    }

    void noInstance_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<int>("exitStatus");
        QTest::newRow("--status") << request(Command::Status) << 3;
        QTest::newRow("--cancel") << request(Command::Cancel) << 1;
    }

    void noInstance()
    {
        QFETCH(Request, request);
        QFETCH(int, exitStatus);
        QDBusConnection bus = secondStart();
        // Let the running instance go for a moment, as if none ran.
        QDBusConnection owner = QDBusConnection::sessionBus();
        QVERIFY(owner.unregisterService(QLatin1String(zrv::instance::ServiceName)));
        const std::optional<zrv::instance::Outcome> outcome = zrv::instance::handOver(bus, request);
        QCOMPARE(m_service->claim(owner), InstanceService::Claim::Owner);
        QVERIFY2(!outcome, "nobody holds the name: nothing to hand over to");
        QCOMPARE(zrv::instance::answerWithoutInstance(request).exitStatus, exitStatus);
        QCOMPARE(m_countdown.takeCalls(), QStringList {});
    }

    // The running instance's window thread hangs: the second start gives up after its timeout, with
    // status 4, instead of hanging with it.
    void aHangingInstanceDoesNotHangTheSecondStart()
    {
        m_countdown.blockStatus = &m_release;
        QElapsedTimer waited;
        waited.start();
        const std::optional<zrv::instance::Outcome> outcome
            = zrv::instance::handOver(secondStart(), request(Command::Status));
        const qint64 elapsed = waited.elapsed();
        m_release.release();
        m_countdown.blockStatus = nullptr;
        QVERIFY(outcome);
        QCOMPARE(outcome->exitStatus, int(zrv::cli::Failed));
        QVERIFY(!outcome->error.isEmpty());
        QVERIFY2(elapsed < zrv::instance::CallTimeoutMs + 10'000, qPrintable(QString::number(elapsed)));
    }
};

QTEST_GUILESS_MAIN(InstanceTest)
#include "tst_instance.moc"
