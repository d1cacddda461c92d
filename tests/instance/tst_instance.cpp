// SPDX-License-Identifier: GPL-3.0-or-later
// One instance per session, on a private session bus: the name is held once, and a second start's
// command line reaches the running instance's countdown, or ends with the right status when it cannot.
#include "InstanceService.h"
#include "SecondStart.h"
#include "SessionBusChannel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QMutex>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <ctime>

using zrv::cli::Request;
using zrv::instance::Holder;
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
        result.armIn = [this](qint64 ms) {
            const QMutexLocker lock(&mutex);
            calls << QStringLiteral("arm in %1 min").arg(ms / 60'000);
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
        QTest::newRow("--in 1h30m armed") << [] {
            Request in = request(Command::Start);
            in.in = QStringLiteral("1h30m");
            in.inMs = 90 * 60'000;
            return in;
        }() << false << false << 0 << "armed\n" << QStringList { "arm in 90 min" };
        QTest::newRow("--at refused")
            << request(Command::Start, at) << false << true << 2 << "" << QStringList { "arm 23:00:05" };
        QTest::newRow("--at --hide: arms, no raise") << request(Command::Start, at,
            true) << false << false << 0 << "armed\n" << QStringList { "arm 23:00:05" };
        QTest::newRow("--hide: only asks") << request(Command::Start, std::nullopt, true) << false << false
                                           << 0 << "" << QStringList { "status" };
        // A trial run must never arm the running instance's real countdown.
        QTest::newRow("--dry-run --at: refused, not armed") << request(Command::Start, at, false,
            true) << false << false << 2 << "" << QStringList { "status" };
        QTest::newRow("--dry-run: refused") << request(Command::Start, std::nullopt, false, true) << false
                                            << false << 2 << "" << QStringList { "status" };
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
        const zrv::instance::HandOver found = zrv::instance::handOver(secondStart(), request);
        QCOMPARE(found.holder, Holder::Instance);
        const zrv::instance::Outcome& outcome = found.outcome;
        QVERIFY2(outcome.exitStatus != zrv::cli::Failed, qPrintable(outcome.error));
        QCOMPARE(outcome.exitStatus, exitStatus);
        if (!output.isEmpty())
            QCOMPARE(outcome.output, output);
        // Refusals say why, on stderr.
        QCOMPARE(
            outcome.error.isEmpty(), exitStatus == zrv::cli::Success || request.command == Command::Cancel);
        if (refuseArm)
            QCOMPARE(outcome.error, QStringLiteral("not later today\n"));
        QCOMPARE(m_countdown.takeCalls(), calls);
    }

    // Scripts call the interface directly, with whatever text they have.
    void armRefusesAnInvalidTime_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("quoted"); // what the refusal shows of it
        QTest::newRow("hour 25") << "25:00"
                                 << "25:00";
        QTest::newRow("trailing newline") << "23:58\n"
                                          << "23:58\n";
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
        zrv::instance::SessionBusChannel channel(bus, nullptr, request);
        const zrv::CommandOutcome outcome = zrv::askRunning(channel, request.command == Command::Cancel);
        QCOMPARE(m_service->claim(owner), InstanceService::Claim::Owner);
        QCOMPARE(outcome.exitStatus, exitStatus);
        QCOMPARE(QString::fromStdString(outcome.output),
            zrv::instance::withoutInstanceText(request.command == Command::Cancel));
        QCOMPARE(m_countdown.takeCalls(), QStringList {});
    }

    // The running instance's window thread hangs: the second start gives up after its timeout, with
    // status 4, instead of hanging with it.
    void aHangingInstanceDoesNotHangTheSecondStart()
    {
        m_countdown.blockStatus = &m_release;
        QElapsedTimer waited;
        waited.start();
        const zrv::instance::HandOver found
            = zrv::instance::handOver(secondStart(), request(Command::Status));
        const qint64 elapsed = waited.elapsed();
        m_release.release();
        m_countdown.blockStatus = nullptr;
        // The released call records itself on the window thread: done by the time this comes back, so
        // that it is not counted by the next test.
        QMetaObject::invokeMethod(m_service, [] { }, Qt::BlockingQueuedConnection);
        QCOMPARE(found.holder, Holder::Instance);
        QCOMPARE(found.outcome.exitStatus, int(zrv::cli::Failed));
        QVERIFY(!found.outcome.error.isEmpty());
        QVERIFY2(elapsed < zrv::instance::CallTimeoutMs + 10'000, qPrintable(QString::number(elapsed)));
    }

    // The window thread is busy past the second start's wait: the second start says nothing was
    // changed, and the request it gave up on is not carried out when the window thread gets to it.
    void aLateHandOverHasNoEffect_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<bool>("counting");
        QTest::newRow("--at") << request(Command::Start, QTime(23, 0, 5)) << false;
        QTest::newRow("--cancel") << request(Command::Cancel) << true;
        QTest::newRow("raise") << request(Command::Start) << false;
    }

    void aLateHandOverHasNoEffect()
    {
        QFETCH(Request, request);
        QFETCH(bool, counting);
        {
            const QMutexLocker lock(&m_countdown.mutex);
            m_countdown.counting = counting;
        }
        QSemaphore busy;
        QMetaObject::invokeMethod(
            m_service, [&busy] { busy.acquire(); }, Qt::QueuedConnection);
        const zrv::instance::HandOver found
            = zrv::instance::handOver(secondStart(), request, std::chrono::milliseconds(1000));
        busy.release();
        QCOMPARE(found.holder, Holder::Instance);
        QCOMPARE(found.outcome.exitStatus, int(zrv::cli::Failed));
        QVERIFY2(
            found.outcome.error.contains(QStringLiteral("什么也没有改变")), qPrintable(found.outcome.error));
        // Answered after the late request, so the window thread has dealt with that one by now.
        QCOMPARE(zrv::instance::handOver(secondStart(), ::request(Command::Status)).holder, Holder::Instance);
        QCOMPARE(m_countdown.takeCalls(), QStringList { "status" });
        const QMutexLocker lock(&m_countdown.mutex);
        QCOMPARE(m_countdown.counting, counting);
    }

    // The methods with a deadline, as a script calls them: in time they act as the plain ones, too late
    // they answer an error and act not at all.
    void deadlines_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments"); // the deadline follows them
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<QStringList>("calls");
        const QVariantList at { QStringLiteral("23:00:05") };
        QTest::newRow("ArmBefore in time")
            << "ArmBefore" << at << qint64(5) << QStringList { "arm 23:00:05" };
        QTest::newRow("ArmBefore too late") << "ArmBefore" << at << qint64(-1) << QStringList {};
        QTest::newRow("CancelBefore in time")
            << "CancelBefore" << QVariantList {} << qint64(5) << QStringList { "cancel" };
        QTest::newRow("CancelBefore too late")
            << "CancelBefore" << QVariantList {} << qint64(-1) << QStringList {};
        QTest::newRow("RaiseBefore in time")
            << "RaiseBefore" << QVariantList {} << qint64(5) << QStringList { "raise" };
        QTest::newRow("RaiseBefore too late")
            << "RaiseBefore" << QVariantList {} << qint64(-1) << QStringList {};
    }

    void deadlines()
    {
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(qint64, secondsLeft);
        QFETCH(QStringList, calls);
        QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(zrv::instance::ServiceName),
            QLatin1String(zrv::instance::ObjectPath), QLatin1String(zrv::instance::InterfaceName), method);
        // The clock a script has as g_get_monotonic_time().
        timespec now {};
        QCOMPARE(::clock_gettime(CLOCK_MONOTONIC, &now), 0);
        const qint64 deadline = (qint64(now.tv_sec) + secondsLeft) * 1'000'000 + now.tv_nsec / 1000;
        call.setArguments(arguments << deadline);
        const QDBusMessage reply = secondStart().call(call, QDBus::Block, zrv::instance::CallTimeoutMs);
        if (secondsLeft < 0) {
            QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(reply.errorName(), QLatin1String(zrv::instance::TooLateError));
        } else {
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        }
        QCOMPARE(m_countdown.takeCalls(), calls);
    }

    // A start right after the running instance was told to end: the instance still holds the name when
    // the start asks for it, and ends (or gives the name up) with the hand-over on its way, unanswered.
    // The start then claims the name itself and runs as the one instance; --status finds none running.
    void theInstanceEndsDuringTheHandOver_data()
    {
        QTest::addColumn<QString>("mode"); // vanishing_owner.py's
        QTest::addColumn<Request>("request");
        QTest::addColumn<int>("exitStatus"); // of a command that ends; -1: the start runs
        QTest::newRow("ends: a start") << "exit" << request(Command::Start) << -1;
        QTest::newRow("ends: --at") << "exit" << request(Command::Start, QTime(23, 0, 5)) << -1;
        QTest::newRow("ends: --status") << "exit" << request(Command::Status) << int(zrv::cli::NotRunning);
        QTest::newRow("gives the name up: a start") << "release" << request(Command::Start) << -1;
    }

    void theInstanceEndsDuringTheHandOver()
    {
        QFETCH(QString, mode);
        QFETCH(Request, request);
        QFETCH(int, exitStatus);
        QDBusConnection owner = QDBusConnection::sessionBus();
        QVERIFY(owner.unregisterService(QLatin1String(zrv::instance::ServiceName)));
        const auto giveBack = qScopeGuard([&] { QTRY_COMPARE(m_service->claim(owner), InstanceService::Claim::Owner); });
        // From the test's environment, not compiled in: the object stays the same in every checkout.
        const QString script = qEnvironmentVariable("ZRV_VANISHING_OWNER");
        QVERIFY2(QFileInfo::exists(script), "ZRV_VANISHING_OWNER names no file (ctest sets it)");
        QProcess ending;
        ending.start(QStringLiteral("/usr/bin/python3"), { script, mode });
        const auto stop = qScopeGuard([&] {
            ending.kill();
            ending.waitForFinished();
        });
        QVERIFY(ending.waitForReadyRead(10'000));
        QCOMPARE(ending.readLine().trimmed(), QByteArray("ready"));

        const QString connection = QStringLiteral("start after an ending one");
        const auto disconnect = qScopeGuard([&] { QDBusConnection::disconnectFromBus(connection); });
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
        InstanceService started;
        zrv::instance::SessionBusChannel channel(bus, &started, request);
        if (exitStatus >= 0) {
            const zrv::CommandOutcome outcome = zrv::askRunning(channel, request.command == Command::Cancel);
            QCOMPARE(outcome.exitStatus, exitStatus);
            QVERIFY2(outcome.error.empty(), outcome.error.c_str());
        } else {
            const zrv::StartDecision decision = zrv::decideStart(channel, request.arms());
            QVERIFY2(decision.next == zrv::StartDecision::Next::Run, decision.outcome.error.c_str());
            QVERIFY2(decision.notice.empty(), decision.notice.c_str());
            // The name is this start's now.
            QCOMPARE(started.claim(bus), InstanceService::Claim::Owner);
            QVERIFY(bus.unregisterService(QLatin1String(zrv::instance::ServiceName)));
        }
        QCOMPARE(m_countdown.takeCalls(), QStringList {});
    }

    // Another program holds the name and answers calls, but not this interface: every start finds out
    // that it is not zrv_shutdown, and none touches the countdown of the instance that is away.
    void aStrangerHoldsTheName_data()
    {
        QTest::addColumn<Request>("request");
        QTest::newRow("--status") << request(Command::Status);
        QTest::newRow("--cancel") << request(Command::Cancel);
        QTest::newRow("--at") << request(Command::Start, QTime(23, 0, 5));
        QTest::newRow("no arguments") << request(Command::Start);
        QTest::newRow("--dry-run") << request(Command::Start, std::nullopt, false, true);
    }

    void aStrangerHoldsTheName()
    {
        QFETCH(Request, request);
        QDBusConnection owner = QDBusConnection::sessionBus();
        QVERIFY(owner.unregisterService(QLatin1String(zrv::instance::ServiceName)));
        const QString strangerName = QStringLiteral("stranger");
        QDBusConnection stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, strangerName);
        const auto giveBack = qScopeGuard([&] {
            stranger.unregisterService(QLatin1String(zrv::instance::ServiceName));
            QDBusConnection::disconnectFromBus(strangerName);
            QTRY_COMPARE(m_service->claim(owner), InstanceService::Claim::Owner);
        });
        QVERIFY(stranger.registerService(QLatin1String(zrv::instance::ServiceName)));
        // Qt holds back calls to a connection made here until the event loop has run once.
        QCoreApplication::processEvents();

        const zrv::instance::HandOver found = zrv::instance::handOver(secondStart(), request);
        QCOMPARE(found.holder, Holder::Stranger);
        QCOMPARE(found.outcome.exitStatus, int(zrv::cli::Failed));
        QVERIFY2(found.outcome.error.contains(QStringLiteral("另一个程序")), qPrintable(found.outcome.error));
        QVERIFY(found.detail.startsWith(QStringLiteral("org.freedesktop.DBus.Error.Unknown")));
        QCOMPARE(m_countdown.takeCalls(), QStringList {});
    }
};

QTEST_GUILESS_MAIN(InstanceTest)
#include "tst_instance.moc"
