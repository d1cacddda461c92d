// SPDX-License-Identifier: GPL-3.0-or-later
// The logind / ConsoleKit backend against a mock power service on a private system bus.
#include "LocalTime.h"
#include "LogindPowerOff.h"
#include "MockLogind.h"
#include "PowerOff.h"
#include "ShutdownCore.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

using zrv::test::MockService;
using Kind = zrv::PowerResult::Kind;

namespace {

const QString DBusException = QStringLiteral("raise dbus.exceptions.DBusException('%1', name='%2')");
const QString LateAnswers = QStringLiteral(ZRV_LATE_ANSWERS_TEMPLATE);

// Stops the private bus daemon; the bus answers nothing until it is continued.
pid_t freezeBus()
{
    const auto daemon = static_cast<pid_t>(zrv::test::busDaemonPid());
    return daemon > 0 && ::kill(daemon, SIGSTOP) == 0 ? daemon : 0;
}

} // namespace

class TestLogindPowerOff : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString why;
        if (!zrv::test::onPrivateSystemBus(&why))
            QFAIL(qPrintable(QStringLiteral("refusing to run: ") + why));
    }

    void familyIsTheServiceThatAnswers_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("family");
        QTest::newRow("logind") << "logind"
                                << "logind";
        QTest::newRow("ConsoleKit2 where logind is absent") << "consolekit"
                                                            << "ConsoleKit";
        QTest::newRow("no power service") << ""
                                          << "";
    }

    void familyIsTheServiceThatAnswers()
    {
        QFETCH(QString, service);
        QFETCH(QString, family);
        std::optional<MockService> mock;
        if (service == QLatin1String("logind"))
            mock.emplace(MockService::logind());
        else if (service == QLatin1String("consolekit"))
            mock.emplace(MockService::consoleKit());
        if (mock)
            QVERIFY(mock->start());
        QCOMPARE(QString::fromStdString(zrv::createSystemPowerOff()->family()), family);
    }

    void powerOffIsRequestedOnceWithoutInteraction_data()
    {
        QTest::addColumn<bool>("consoleKit");
        QTest::newRow("logind") << false;
        QTest::newRow("ConsoleKit2") << true;
    }

    void powerOffIsRequestedOnceWithoutInteraction()
    {
        QFETCH(bool, consoleKit);
        MockService mock(consoleKit ? MockService::consoleKit() : MockService::logind());
        QVERIFY(mock.start());
        if (consoleKit) {
            QVERIFY(mock.addMethod("CanPowerOff", "", "s", "ret = 'yes'"));
            QVERIFY(mock.addMethod("PowerOff", "b", "", ""));
        }
        const std::unique_ptr<zrv::PowerOff> power = zrv::createSystemPowerOff();
        QVERIFY(power->canPowerOff().ok());
        QCOMPARE(mock.calls("PowerOff").size(), 0);

        const zrv::PowerResult result = power->requestPowerOff();
        QVERIFY2(result.ok(), result.message.c_str());
        const QList<QVariantList> calls = mock.calls("PowerOff");
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.constFirst(), QVariantList { false });
    }

    // CanPowerOff is advice for the user: its answer, whatever it is, reaches the caller in the system's own
    // words, and the request neither asks it again nor holds back because of it.
    void canPowerOffIsOnlyAdvice_data()
    {
        QTest::addColumn<QString>("canPowerOff"); // python for the mock's CanPowerOff
        QTest::addColumn<QString>("outSignature");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("errorName");
        QTest::addColumn<QString>("message");

        const QString answer = QStringLiteral("org.freedesktop.login1.Manager.CanPowerOff");
        QTest::newRow("yes") << "ret = 'yes'"
                             << "s" << int(Kind::Ok) << "" << "";
        QTest::newRow("no") << "ret = 'no'"
                            << "s" << int(Kind::NotPermitted) << answer << "\"no\"";
        QTest::newRow("na") << "ret = 'na'"
                            << "s" << int(Kind::NotSupported) << answer << "\"na\"";
        QTest::newRow("challenge") << "ret = 'challenge'"
                                   << "s" << int(Kind::Challenge) << answer << "\"challenge\"";
        QTest::newRow("an answer nobody knows") << "ret = 'maybe'"
                                                << "s" << int(Kind::UnknownAnswer) << answer << "\"maybe\"";
        QTest::newRow("a word of a megabyte") << "ret = 'y' * 1048576"
                                              << "s" << int(Kind::UnknownAnswer) << answer << "\"yyy";
        QTest::newRow("fails") << DBusException.arg("Not allowed", "org.freedesktop.DBus.Error.AccessDenied")
                               << "s" << int(Kind::AccessDenied) << "org.freedesktop.DBus.Error.AccessDenied"
                               << "Not allowed";
        QTest::newRow("answers with a number") << "ret = 1"
                                               << "u" << int(Kind::Error)
                                               << "org.freedesktop.DBus.Error.InvalidSignature"
                                               << "unexpected signature";
    }

    void canPowerOffIsOnlyAdvice()
    {
        QFETCH(QString, canPowerOff);
        QFETCH(QString, outSignature);
        QFETCH(int, kind);
        QFETCH(QString, errorName);
        QFETCH(QString, message);

        MockService mock(MockService::logind());
        QVERIFY(mock.start());
        QVERIFY(mock.addMethod("CanPowerOff", "", outSignature, canPowerOff));
        const std::unique_ptr<zrv::PowerOff> power = zrv::createSystemPowerOff();
        const zrv::PowerResult advice = power->canPowerOff();
        QCOMPARE(int(advice.kind), kind);
        QCOMPARE(QString::fromStdString(advice.errorName), errorName);
        QVERIFY2(QString::fromStdString(advice.message).contains(message), advice.message.c_str());
        QVERIFY(advice.message.size() < 200);

        const zrv::PowerResult result = power->requestPowerOff();
        QVERIFY2(result.ok(), result.message.c_str());
        QCOMPARE(mock.calls("PowerOff"), QList<QVariantList> { QVariantList { false } });
        QCOMPARE(mock.calls("CanPowerOff").size(), 1);
    }

    // Every way the system can refuse the request itself reaches the caller with the system's own words.
    void refusalsAreReported_data()
    {
        QTest::addColumn<QString>("powerOff"); // python for the mock's PowerOff
        QTest::addColumn<int>("kind"); // what the refusal means, which the user is told in words of its own
        QTest::addColumn<QString>("errorName");
        QTest::addColumn<QString>("message");

        // The service raises the error with that name and text.
        const auto row = [](const char* rowName, Kind kind, const char* name, const char* text) {
            QTest::newRow(rowName) << DBusException.arg(QLatin1String(text), QLatin1String(name)) << int(kind)
                                   << QString::fromLatin1(name) << QString::fromLatin1(text);
        };
        row("access denied", Kind::AccessDenied, "org.freedesktop.DBus.Error.AccessDenied", "Access denied");
        row("not authorised by ConsoleKit", Kind::AccessDenied,
            "org.freedesktop.ConsoleKit.Manager.Error.NotAuthorized", "Not authorized");
        row("blocked by an inhibitor", Kind::Inhibited, "org.freedesktop.login1.BlockedByInhibitorLock",
            "Operation inhibited by \"backup\"");
        row("interactive authorisation required", Kind::NeedsInteraction,
            "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", "Interactive authentication required.");
        row("the service went away", Kind::NoService, "org.freedesktop.DBus.Error.ServiceUnknown",
            "The name is not activatable");
        row("anything else", Kind::Error, "org.freedesktop.login1.OperationInProgress",
            "A shutdown or sleep operation is already in progress");
        // Only the expected (empty) reply counts as done: a PowerOff that answers something else is not
        // the service we think it is.
        QTest::newRow("answers with a value") << "ret = 'done'" << int(Kind::Error)
                                              << "org.freedesktop.DBus.Error.InvalidSignature"
                                              << "unexpected signature";
    }

    void refusalsAreReported()
    {
        QFETCH(QString, powerOff);
        QFETCH(int, kind);
        QFETCH(QString, errorName);
        QFETCH(QString, message);

        MockService mock(MockService::logind());
        QVERIFY(mock.start());
        // Code that sets ret answers with a string.
        QVERIFY(mock.addMethod("PowerOff", "b", powerOff.startsWith("ret") ? "s" : "", powerOff));

        const zrv::PowerResult result = zrv::createSystemPowerOff()->requestPowerOff();
        QVERIFY(!result.ok());
        QCOMPARE(int(result.kind), kind);
        QCOMPARE(QString::fromStdString(result.errorName), errorName);
        QVERIFY2(QString::fromStdString(result.message).contains(message), result.message.c_str());
        QCOMPARE(mock.calls("PowerOff").size(), 1);
    }

    // As in the program: the core armed, which looks up the service and asks CanPowerOff on its helper
    // thread, answered late. The request goes out at the target all the same, on the power thread, and is
    // answered at once.
    void requestGoesOutAtTheTargetWhileCanPowerOffIsSlow_data()
    {
        QTest::addColumn<int>("canPowerOffDelayMs");
        QTest::newRow("CanPowerOff answers after 4 s") << 4000;
        QTest::newRow("CanPowerOff answers after 12 s, past the time limit") << 12'000;
    }

    void requestGoesOutAtTheTargetWhileCanPowerOffIsSlow()
    {
        QFETCH(int, canPowerOffDelayMs);
        MockService mock(MockService::logind());
        QVERIFY(mock.start());
        QVERIFY(
            mock.addTemplate(LateAnswers, { { QStringLiteral("CanPowerOffDelayMs"), canPowerOffDelayMs } }));
        const std::unique_ptr<zrv::PowerOff> power = zrv::createSystemPowerOff();

        struct Answer final : zrv::ShutdownCore::Listener
        {
            std::optional<zrv::PowerResult> result;
            void armed() override { }
            void postponed() override { }
            void stopped() override { }
            void missed(int, bool) override { }
            void clockMovedBack() override { }
            void requested() override { }
            void accepted() override { result = zrv::PowerResult::success(); }
            void refused(const zrv::PowerResult& refusal) override { result = refusal; }
            void mayBeRefused(const zrv::PowerResult&) override { }
            void postponeRefused() override { }
            void attentionNeeded() override { }
        } answer;
        zrv::SystemClock clock;
        std::optional<zrv::ShutdownCore> core;
        core.emplace(clock, *power, [this](std::function<void()> call) {
            QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
        });
        core->setListener(&answer);
        // A target 1.5 s ahead leaves the look-up at arming time to finish, as it would at Start.
        const qint64 targetUtcMs = QDateTime::currentMSecsSinceEpoch() + 1500;
        QCOMPARE(core->armOrMoveToLocal(targetUtcMs + zrv::utcOffsetMs(targetUtcMs)),
            zrv::ShutdownCore::ArmRefusal::None);

        QTRY_VERIFY_WITH_TIMEOUT(!mock.loggedTimes(QStringLiteral("PowerOff")).isEmpty(), 15'000);
        const double offsetMs = 1000 * mock.loggedTimes(QStringLiteral("PowerOff")).constFirst()
            - static_cast<double>(targetUtcMs);
        qInfo("PowerOff %+.0f ms from the target", offsetMs);
        QVERIFY2(offsetMs >= -1, "the request went out before the target"); // the log rounds to 1 ms
        // Within milliseconds when the machine is idle; a request that waited for CanPowerOff comes seconds
        // late, or not at all.
        QVERIFY2(
            offsetMs < 500, qPrintable(QStringLiteral("PowerOff came %1 ms after the target").arg(offsetMs)));
        QTRY_VERIFY(answer.result.has_value());
        QVERIFY2(answer.result->ok(), answer.result->message.c_str());
        QCOMPARE(mock.calls("PowerOff").size(), 1);
        // The helper thread may still wait for CanPowerOff, and the core's end waits for it: the mock's end
        // answers it (the bus says that no reply will come).
        mock.stop();
        core.reset();
    }

    // The service the last successful look-up found takes the request, not the one a look-up at the target
    // would find; only without any is it looked up then.
    void requestGoesToTheServiceFoundLast_data()
    {
        QTest::addColumn<bool>("lookUpFirst"); // with only ConsoleKit on the bus
        QTest::addColumn<bool>("frozenLookUp"); // then once more while the bus does not answer
        QTest::addColumn<bool>("lookUpAfterLogind"); // and once more after logind has come
        QTest::addColumn<QString>("requestedFrom");
        QTest::newRow("never looked up: found at the request") << false << false << false << "logind";
        QTest::newRow("a look-up that got no answer keeps the one before")
            << true << true << false << "ConsoleKit";
        QTest::newRow("a later look-up follows a change") << true << false << true << "logind";
    }

    void requestGoesToTheServiceFoundLast()
    {
        QFETCH(bool, lookUpFirst);
        QFETCH(bool, frozenLookUp);
        QFETCH(bool, lookUpAfterLogind);
        QFETCH(QString, requestedFrom);

        MockService consoleKit(MockService::consoleKit());
        QVERIFY(consoleKit.start());
        QVERIFY(consoleKit.addMethod("PowerOff", "b", "", ""));
        const std::unique_ptr<zrv::PowerOff> power = zrv::createLogindPowerOff(1000);
        if (lookUpFirst)
            power->prepare();
        if (frozenLookUp) {
            m_frozen = freezeBus();
            QVERIFY(m_frozen > 0);
            power->prepare();
            QCOMPARE(::kill(std::exchange(m_frozen, 0), SIGCONT), 0);
        }
        MockService logind(MockService::logind());
        QVERIFY(logind.start());
        if (lookUpAfterLogind)
            power->prepare();

        const zrv::PowerResult result = power->requestPowerOff();
        QVERIFY2(result.ok(), result.message.c_str());
        QCOMPARE(logind.calls("PowerOff").size(), requestedFrom == QLatin1String("logind") ? 1 : 0);
        QCOMPARE(consoleKit.calls("PowerOff").size(), requestedFrom == QLatin1String("ConsoleKit") ? 1 : 0);
    }

    // One time limit covers the whole request, however many calls it makes: a look-up that the bus answers
    // late leaves PowerOff only the rest of it, instead of a full limit of its own.
    void oneTimeLimitCoversTheWholeRequest_data()
    {
        QTest::addColumn<bool>("lookedUpBefore");
        QTest::addColumn<int>("busFrozenMs"); // from the start of the request
        QTest::newRow("looked up before") << true << 0;
        QTest::newRow("looked up at the request, the bus answering after 2 s") << false << 2000;
    }

    void oneTimeLimitCoversTheWholeRequest()
    {
        QFETCH(bool, lookedUpBefore);
        QFETCH(int, busFrozenMs);
        constexpr int TimeLimitMs = 3000;
        MockService mock(MockService::logind());
        QVERIFY(mock.start());
        QVERIFY(mock.addTemplate(LateAnswers, { { QStringLiteral("PowerOffDelayMs"), -1 } })); // never
        const std::unique_ptr<zrv::PowerOff> power = zrv::createLogindPowerOff(TimeLimitMs);
        // The connection exists before the bus stops, as in the program (the family is asked at start).
        if (lookedUpBefore)
            power->prepare();
        else
            QVERIFY(power->canPowerOff().ok());
        std::thread thaw;
        if (busFrozenMs > 0) {
            m_frozen = freezeBus();
            QVERIFY(m_frozen > 0);
            thaw = std::thread([this, busFrozenMs] {
                std::this_thread::sleep_for(std::chrono::milliseconds(busFrozenMs));
                ::kill(m_frozen, SIGCONT);
            });
        }
        QElapsedTimer elapsed;
        elapsed.start();
        const zrv::PowerResult result = power->requestPowerOff();
        const qint64 ms = elapsed.elapsed();
        if (thaw.joinable())
            thaw.join();
        QCOMPARE(result.kind, Kind::NoReply);
        QCOMPARE(mock.calls("PowerOff").size(), 1);
        qInfo("the request ended after %lld ms", static_cast<long long>(ms));
        // With a limit for each call it would end after busFrozenMs + TimeLimitMs.
        // Qt's timers may end up to 5 % early.
        QVERIFY2(ms >= TimeLimitMs * 9 / 10 && ms < TimeLimitMs + 1200,
            qPrintable(QStringLiteral("%1 ms").arg(ms)));
    }

    void noPowerServiceIsReported()
    {
        const std::unique_ptr<zrv::PowerOff> power = zrv::createSystemPowerOff();
        const zrv::PowerResult privilege = power->canPowerOff();
        const zrv::PowerResult result = power->requestPowerOff();
        QCOMPARE(privilege.kind, Kind::NoService);
        QCOMPARE(result.kind, Kind::NoService);
        QCOMPARE(QString::fromStdString(result.errorName), "org.freedesktop.DBus.Error.ServiceUnknown");
        QVERIFY(!result.message.empty());
    }

    // A bus that stops answering (the daemon stopped): each call ends with "no reply" after the backend's
    // own time limit, not Qt's 25 s, and is not mistaken for "no power service".
    void frozenBusGivesNoReply()
    {
        MockService mock(MockService::logind());
        QVERIFY(mock.start());
        const std::unique_ptr<zrv::PowerOff> power = zrv::createLogindPowerOff(1000);
        QCOMPARE(QString::fromStdString(power->family()), QStringLiteral("logind")); // connected
        m_frozen = static_cast<pid_t>(zrv::test::busDaemonPid());
        QVERIFY(m_frozen > 0);
        QCOMPARE(::kill(m_frozen, SIGSTOP), 0);

        for (const char* call : { "canPowerOff", "requestPowerOff" }) {
            QElapsedTimer elapsed;
            elapsed.start();
            const zrv::PowerResult result
                = std::string(call) == "canPowerOff" ? power->canPowerOff() : power->requestPowerOff();
            const qint64 ms = elapsed.elapsed();
            QCOMPARE(result.kind, Kind::NoReply);
            QCOMPARE(QString::fromStdString(result.errorName), QStringLiteral("org.freedesktop.DBus.Error.NoReply"));
            QVERIFY2(QString::fromStdString(result.message).contains("did not answer within 1 s"), result.message.c_str());
            // One time limit for the call, not one per service the look-up asks about.
            QVERIFY2(ms >= 900 && ms < 5000, qPrintable(QStringLiteral("%1: %2 ms").arg(call).arg(ms)));
        }
        QCOMPARE(power->family(), std::string());
        // Before the mock goes: its end asks the bus, which would take Qt's 25 s while it stands still.
        QCOMPARE(::kill(std::exchange(m_frozen, 0), SIGCONT), 0);
    }

    void cleanup()
    {
        if (m_frozen > 0)
            ::kill(m_frozen, SIGCONT);
        m_frozen = 0;
    }

private:
    pid_t m_frozen = 0;
};

QTEST_GUILESS_MAIN(TestLogindPowerOff)
#include "tst_logindpoweroff.moc"
