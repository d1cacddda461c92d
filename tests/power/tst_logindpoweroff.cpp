// SPDX-License-Identifier: GPL-3.0-or-later
// The logind / ConsoleKit backend against a mock power service on a private system bus.
#include "LogindPowerOff.h"
#include "MockLogind.h"
#include "PowerOff.h"

#include <QElapsedTimer>
#include <QTest>

#include <csignal>
#include <optional>

using zrv::test::MockService;
using Kind = zrv::PowerResult::Kind;

namespace {

const QString DBusException = QStringLiteral("raise dbus.exceptions.DBusException('%1', name='%2')");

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

    // Every way the system can say no reaches the caller with the system's own words, and no power-off
    // is attempted once the service has said it will not allow one.
    void refusalsAreReported_data()
    {
        QTest::addColumn<QString>("canPowerOff"); // python for the mock's CanPowerOff, empty: the template's
        QTest::addColumn<QString>("powerOff"); // python for the mock's PowerOff
        QTest::addColumn<bool>("privilege"); // what canPowerOff answers
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("powerOffCalls");
        QTest::addColumn<QString>("errorName");
        QTest::addColumn<QString>("message");

        const QString yes = QStringLiteral("ret = 'yes'");
        const int refused = int(Kind::Refused);
        const int error = int(Kind::Error);
        QTest::newRow("CanPowerOff no") << "ret = 'no'"
                                        << "" << false << refused << 0 << "org.freedesktop.login1.Manager.CanPowerOff"
                                        << "\"no\"";
        QTest::newRow("CanPowerOff na") << "ret = 'na'"
                                        << "" << false << refused << 0 << "org.freedesktop.login1.Manager.CanPowerOff"
                                        << "\"na\"";
        QTest::newRow("CanPowerOff challenge")
            << "ret = 'challenge'"
            << "" << false << refused << 0 << "org.freedesktop.login1.Manager.CanPowerOff"
            << "\"challenge\"";
        QTest::newRow("CanPowerOff unknown answer")
            << "ret = 'maybe'"
            << "" << false << refused << 0 << "org.freedesktop.login1.Manager.CanPowerOff"
            << "\"maybe\"";
        QTest::newRow("CanPowerOff fails")
            << DBusException.arg("Not allowed", "org.freedesktop.DBus.Error.AccessDenied") << "" << false << error
            << 0
            << "org.freedesktop.DBus.Error.AccessDenied"
            << "Not allowed";
        QTest::newRow("PowerOff access denied")
            << yes << DBusException.arg("Access denied", "org.freedesktop.DBus.Error.AccessDenied") << true
            << error << 1 << "org.freedesktop.DBus.Error.AccessDenied"
            << "Access denied";
        QTest::newRow("PowerOff blocked by an inhibitor")
            << yes
            << DBusException.arg(
                   "Operation inhibited by \"backup\"", "org.freedesktop.login1.BlockedByInhibitorLock")
            << true << error << 1 << "org.freedesktop.login1.BlockedByInhibitorLock"
            << "Operation inhibited by \"backup\"";
        // Only the expected (empty) reply counts as done: a PowerOff that answers something else is not
        // the service we think it is.
        QTest::newRow("PowerOff answers with a value")
            << yes << "ret = 'done'" << true << error << 1 << "org.freedesktop.DBus.Error.InvalidSignature"
            << "unexpected signature";
        QTest::newRow("CanPowerOff answers with a number")
            << "" << "" << false << error << 0 << "org.freedesktop.DBus.Error.InvalidSignature"
            << "unexpected signature";
    }

    void refusalsAreReported()
    {
        QFETCH(QString, canPowerOff);
        QFETCH(QString, powerOff);
        QFETCH(bool, privilege);
        QFETCH(int, kind);
        QFETCH(int, powerOffCalls);
        QFETCH(QString, errorName);
        QFETCH(QString, message);

        MockService mock(MockService::logind());
        QVERIFY(mock.start());
        if (canPowerOff.isEmpty())
            QVERIFY(mock.addMethod("CanPowerOff", "", "u", "ret = 1"));
        else
            QVERIFY(mock.addMethod("CanPowerOff", "", "s", canPowerOff));
        if (!powerOff.isEmpty()) // code that sets ret answers with a string
            QVERIFY(mock.addMethod("PowerOff", "b", powerOff.startsWith("ret") ? "s" : "", powerOff));

        const std::unique_ptr<zrv::PowerOff> power = zrv::createSystemPowerOff();
        QCOMPARE(power->canPowerOff().ok(), privilege);
        const zrv::PowerResult result = power->requestPowerOff();
        QVERIFY(!result.ok());
        QCOMPARE(int(result.kind), kind);
        QCOMPARE(QString::fromStdString(result.errorName), errorName);
        QVERIFY2(QString::fromStdString(result.message).contains(message), result.message.c_str());
        QCOMPARE(mock.calls("PowerOff").size(), powerOffCalls);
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
            // The first call that times out ends the look-up: one time limit, not one per service.
            QVERIFY2(ms >= 900 && ms < 5000, qPrintable(QStringLiteral("%1: %2 ms").arg(call).arg(ms)));
        }
        QCOMPARE(power->family(), std::string());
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
