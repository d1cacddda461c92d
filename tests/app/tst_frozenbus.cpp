// SPDX-License-Identifier: GPL-3.0-or-later
// The window with the real logind backend when the system bus stops answering (its daemon stopped): Start
// and the target each say plainly that the power service did not answer, and the window thread never
// stalls meanwhile.
#include "FakeClock.h"
#include "LogindPowerOff.h"
#include "LoopbackOnlyNetwork.h"
#include "MessageBox.h"
#include "MockLogind.h"
#include "PollingWait.h"
#include "StallWatchdog.h"
#include "Unit1.h"
#include "WindowParts.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimeEdit>

#include <csignal>

using zrv::test::part;

class TestFrozenBus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString why;
        if (!zrv::test::onPrivateSystemBus(&why))
            QFAIL(qPrintable(QStringLiteral("refusing to run: ") + why));
    }

    void startAndTargetSayNoReply()
    {
        zrv::test::LoopbackOnlyNetwork network;
        zrv::test::MockService mock(zrv::test::MockService::logind());
        QVERIFY(mock.start());
        QList<zrv::MessageRequest> boxes;
        zrv::MessageBox::setHandler([&](const zrv::MessageRequest& request) {
            boxes.append(request);
            return QMessageBox::Ok;
        });
        const auto restoreBoxes = qScopeGuard([] { zrv::MessageBox::setHandler({}); });
        zrv::test::FakeClock clock;
        clock.setTimeOfDay(12, 0, 0);
        const std::unique_ptr<zrv::PowerOff> power = zrv::createLogindPowerOff(1000);
        TMainFrm window(clock, *power, zrv::test::pollingWait());
        auto* field = part<QTimeEdit>(&window, "DateTimePicker1");
        auto* startButton = part<QPushButton>(&window, "Button1");
        auto* stopButton = part<QPushButton>(&window, "Button2");

        // Once with the bus alive, so that the power thread has its connection before the freeze.
        field->setTime(QTime(12, 30, 0));
        QTest::mouseClick(startButton, Qt::LeftButton);
        QTRY_COMPARE(mock.calls(QStringLiteral("CanPowerOff")).size(), 1);
        QTest::mouseClick(stopButton, Qt::LeftButton);
        QVERIFY(boxes.isEmpty());

        const auto daemon = static_cast<pid_t>(zrv::test::busDaemonPid());
        QVERIFY(daemon > 0);
        QCOMPARE(::kill(daemon, SIGSTOP), 0);
        // Before the mock's own clean-up, which talks to the bus.
        const auto thaw = qScopeGuard([daemon] { ::kill(daemon, SIGCONT); });
        zrv::test::StallWatchdog watchdog;
        watchdog.start();

        field->setTime(QTime(12, 0, 5));
        QTest::mouseClick(startButton, Qt::LeftButton);
        QCOMPARE(window.core().state(), zrv::Countdown::State::Counting);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 1, 10'000);
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        QVERIFY2(boxes[0].text.contains(QStringLiteral("没有及时回应")), qPrintable(boxes[0].text));
        QVERIFY(boxes[0].details.contains(QStringLiteral("org.freedesktop.DBus.Error.NoReply")));

        clock.setTimeOfDay(12, 0, 5);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 2, 10'000);
        QCOMPARE(boxes[1].icon, QMessageBox::Critical);
        QVERIFY2(boxes[1].text.contains(QStringLiteral("无法关闭计算机")), qPrintable(boxes[1].text));
        QVERIFY2(boxes[1].text.contains(QStringLiteral("没有及时回应")), qPrintable(boxes[1].text));
        QVERIFY(!boxes[1].text.contains(QStringLiteral("找不到")));
        QCOMPARE(window.core().state(), zrv::Countdown::State::Idle);
        QVERIFY(startButton->isEnabled());

        const qint64 stall = watchdog.longestMs();
        qInfo("longest stall of the window thread: %lld ms", static_cast<long long>(stall));
        // A call made on the window thread would hold it for the backend's whole second; half of that leaves
        // room for a machine busy with other tests.
        QVERIFY2(stall < 500, qPrintable(QStringLiteral("the window thread stalled %1 ms").arg(stall)));
    }
};

QTEST_MAIN(TestFrozenBus)
#include "tst_frozenbus.moc"
