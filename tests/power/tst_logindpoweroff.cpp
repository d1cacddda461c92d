// SPDX-License-Identifier: GPL-3.0-or-later
// The logind / ConsoleKit backend against a mock power service on a private system bus.
#include "MockLogind.h"
#include "PowerOff.h"

#include <QTest>

#include <optional>

using zrv::test::MockService;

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
        QCOMPARE(QString::fromStdString(zrv::createSystemPowerOff()->GetPlatformFamily()), family);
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
        QVERIFY(power->EnableShutdownPrivilege().ok);
        QCOMPARE(mock.calls("PowerOff").size(), 0);

        const zrv::PowerResult result = power->ShutdownComputer();
        QVERIFY2(result.ok, result.message.c_str());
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
        QTest::addColumn<bool>("privilege"); // what EnableShutdownPrivilege answers
        QTest::addColumn<int>("powerOffCalls");
        QTest::addColumn<QString>("errorName");
        QTest::addColumn<QString>("message");

        const QString yes = QStringLiteral("ret = 'yes'");
        QTest::newRow("CanPowerOff no") << "ret = 'no'"
                                        << "" << false << 0 << "org.freedesktop.login1.Manager.CanPowerOff"
                                        << "\"no\"";
        QTest::newRow("CanPowerOff na") << "ret = 'na'"
                                        << "" << false << 0 << "org.freedesktop.login1.Manager.CanPowerOff"
                                        << "\"na\"";
        QTest::newRow("CanPowerOff challenge")
            << "ret = 'challenge'"
            << "" << false << 0 << "org.freedesktop.login1.Manager.CanPowerOff"
            << "\"challenge\"";
        QTest::newRow("CanPowerOff unknown answer")
            << "ret = 'maybe'"
            << "" << false << 0 << "org.freedesktop.login1.Manager.CanPowerOff"
            << "\"maybe\"";
        QTest::newRow("CanPowerOff fails")
            << DBusException.arg("Not allowed", "org.freedesktop.DBus.Error.AccessDenied") << "" << false << 0
            << "org.freedesktop.DBus.Error.AccessDenied"
            << "Not allowed";
        QTest::newRow("PowerOff access denied")
            << yes << DBusException.arg("Access denied", "org.freedesktop.DBus.Error.AccessDenied") << true
            << 1 << "org.freedesktop.DBus.Error.AccessDenied"
            << "Access denied";
        QTest::newRow("PowerOff blocked by an inhibitor")
            << yes
            << DBusException.arg(
                   "Operation inhibited by \"backup\"", "org.freedesktop.login1.BlockedByInhibitorLock")
            << true << 1 << "org.freedesktop.login1.BlockedByInhibitorLock"
            << "Operation inhibited by \"backup\"";
    }

    void refusalsAreReported()
    {
        QFETCH(QString, canPowerOff);
        QFETCH(QString, powerOff);
        QFETCH(bool, privilege);
        QFETCH(int, powerOffCalls);
        QFETCH(QString, errorName);
        QFETCH(QString, message);

        MockService mock(MockService::logind());
        QVERIFY(mock.start());
        QVERIFY(mock.addMethod("CanPowerOff", "", "s", canPowerOff));
        if (!powerOff.isEmpty())
            QVERIFY(mock.addMethod("PowerOff", "b", "", powerOff));

        const std::unique_ptr<zrv::PowerOff> power = zrv::createSystemPowerOff();
        QCOMPARE(power->EnableShutdownPrivilege().ok, privilege);
        const zrv::PowerResult result = power->ShutdownComputer();
        QVERIFY(!result.ok);
        QCOMPARE(QString::fromStdString(result.errorName), errorName);
        QVERIFY2(QString::fromStdString(result.message).contains(message), result.message.c_str());
        QCOMPARE(mock.calls("PowerOff").size(), powerOffCalls);
    }

    void noPowerServiceIsReported()
    {
        const std::unique_ptr<zrv::PowerOff> power = zrv::createSystemPowerOff();
        const zrv::PowerResult privilege = power->EnableShutdownPrivilege();
        const zrv::PowerResult result = power->ShutdownComputer();
        QVERIFY(!privilege.ok);
        QVERIFY(!result.ok);
        QCOMPARE(QString::fromStdString(result.errorName), "org.freedesktop.DBus.Error.ServiceUnknown");
        QVERIFY(!result.message.empty());
    }
};

QTEST_GUILESS_MAIN(TestLogindPowerOff)
#include "tst_logindpoweroff.moc"
