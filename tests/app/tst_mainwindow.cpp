// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on the offscreen platform, with a fake clock and a recording power-off: what it shows,
// starting and stopping the countdown, the power-off and its failures.
#include "FakeClock.h"
#include "LoopbackOnlyNetwork.h"
#include "MessageBox.h"
#include "NoticePanel.h"
#include "RecordingPowerOff.h"
#include "Unit1.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimeEdit>
#include <QTimer>

using zrv::MessageRequest;
using zrv::test::FakeClock;
using State = zrv::Countdown::State;

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    zrv::test::LoopbackOnlyNetwork m_network; // the window asks for its notice page when it is created
    FakeClock m_clock;
    zrv::RecordingPowerOff m_power;
    std::unique_ptr<TMainFrm> m_window;
    QList<MessageRequest> m_boxes;
    QMessageBox::StandardButton m_answer = QMessageBox::Ok;

    int shutdownCalls() const
    {
        return static_cast<int>(std::count(m_power.calls.begin(), m_power.calls.end(), "ShutdownComputer"));
    }

    void setField(int hours, int minutes, int seconds)
    {
        m_window->DateTimePicker1->setTime(QTime(hours, minutes, seconds));
    }

    // Runs the ticks that the window's timer would run, moving the clock to each one.
    void runTicks(int count)
    {
        for (int i = 0; i < count && m_window->tmr->isActive(); ++i) {
            m_clock.advance(m_window->countdown().msToNextTick());
            m_window->tmrTimer();
        }
    }

private slots:
    void init()
    {
        m_clock.setTimeOfDay(12, 34, 56, 300);
        m_power = zrv::RecordingPowerOff();
        m_boxes.clear();
        m_answer = QMessageBox::Ok;
        zrv::MessageBox::setHandler([this](const MessageRequest& request) {
            m_boxes.append(request);
            return m_answer;
        });
        m_window = std::make_unique<TMainFrm>(m_clock, m_power);
    }

    void cleanup()
    {
        m_window.reset();
        zrv::MessageBox::setHandler({});
    }

    void startsIdleOnTheCurrentTime()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Zorvat定时关机 v1.52"));
        QCOMPARE(m_window->windowIconText(), QStringLiteral("Zorvat定时关机"));
        QCOMPARE(MainFrm, m_window.get());
        QCOMPARE(m_window->DateTimePicker1->time(), QTime(12, 34, 56, 300)); // Start drops the fraction
        QCOMPARE(m_window->lbl2->text(), QStringLiteral("00:00:00"));
        QVERIFY(m_window->Button1->isEnabled());
        QVERIFY(!m_window->Button2->isEnabled());
        QVERIFY(!m_window->tmr->isActive());
        QCOMPARE(m_window->pb1->minimum(), 0);
        QCOMPARE(m_window->pb1->maximum(), 100);
        QCOMPARE(m_window->pb1->value(), 0);
        QCOMPARE(m_window->FShutdownTime, 0.0);
        QVERIFY(m_boxes.isEmpty());
    }

    void controlsAreLaidOutAndLabelled_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("lbl3") << "lbl3"
                              << "提示:点击最小化或关闭可以将本窗口最小化到系统托盘图标哟!" << QPoint(32, 16);
        QTest::newRow("lbl1") << "lbl1"
                              << "请选择关机时间:" << QPoint(32, 48);
        QTest::newRow("Button1") << "Button1"
                                 << "开  始" << QPoint(328, 40);
        QTest::newRow("Button2") << "Button2"
                                 << "停  止" << QPoint(424, 40);
        QTest::newRow("btn1") << "btn1"
                              << "捐助我们" << QPoint(328, 80);
        QTest::newRow("Button3") << "Button3"
                                 << "退出程序" << QPoint(424, 80);
        QTest::newRow("btn2") << "btn2"
                              << "访问Zorvat" << QPoint(328, 120);
        QTest::newRow("Button4") << "Button4"
                                 << "使用帮助" << QPoint(424, 120);
        QTest::newRow("lbl2") << "lbl2"
                              << "00:00:00" << QPoint(112, 112);
        QTest::newRow("N1") << "N1"
                            << "还原主窗口" << QPoint();
        QTest::newRow("N2") << "N2"
                            << "退出程序" << QPoint();
    }

    void controlsAreLaidOutAndLabelled()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QPoint, position);
        const QMap<QString, QObject*> fields {
            { "lbl3", m_window->lbl3 },
            { "lbl1", m_window->lbl1 },
            { "Button1", m_window->Button1 },
            { "Button2", m_window->Button2 },
            { "btn1", m_window->btn1 },
            { "Button3", m_window->Button3 },
            { "btn2", m_window->btn2 },
            { "Button4", m_window->Button4 },
            { "lbl2", m_window->lbl2 },
            { "N1", m_window->N1 },
            { "N2", m_window->N2 },
        };
        QObject* object = fields.value(field);
        QVERIFY(object);
        QCOMPARE(object->property("text").toString(), text);
        if (auto* widget = qobject_cast<QWidget*>(object))
            QCOMPARE(widget->pos(), position);
    }

    void tabVisitsTheControlsInOrder()
    {
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_window->Button2->setEnabled(true); // disabled controls are skipped, and Stop starts disabled
        m_window->Button1->setFocus();
        const QList<QWidget*> expected { m_window->Button2, m_window->DateTimePicker1, m_window->btn1,
            m_window->Button3, m_window->btn2, m_window->Button4, m_window->WebBrowser1, m_window->Button1 };
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            QVERIFY2(focused == next || next->isAncestorOf(focused),
                qPrintable(QStringLiteral("focus on %1")
                               .arg(focused ? focused->metaObject()->className() : "nothing")));
        }
        QCOMPARE(m_window->pb1->focusPolicy(), Qt::NoFocus);
    }

    void startIsRefusedUnlessLaterToday_data()
    {
        QTest::addColumn<QTime>("field");
        QTest::newRow("the current second") << QTime(12, 34, 56);
        QTest::newRow("a minute ago") << QTime(12, 33, 56);
        QTest::newRow("midnight") << QTime(0, 0, 0);
    }

    void startIsRefusedUnlessLaterToday()
    {
        QFETCH(QTime, field);
        m_window->DateTimePicker1->setTime(field);
        QTest::mouseClick(m_window->Button1, Qt::LeftButton);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].icon, QMessageBox::Information);
        QCOMPARE(m_boxes[0].title, QStringLiteral("提示"));
        QCOMPARE(m_boxes[0].text, QStringLiteral("关机时间不能小于或等于当前时间"));
        QCOMPARE(m_boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(m_window->Button1->isEnabled());
        QVERIFY(!m_window->Button2->isEnabled());
        QVERIFY(!m_window->tmr->isActive());
        QCOMPARE(m_window->countdown().state(), State::Idle);
    }

    void startCountsDownToThePowerOff()
    {
        setField(12, 35, 5); // 8.7 s ahead
        QTest::mouseClick(m_window->Button1, Qt::LeftButton);
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(!m_window->Button1->isEnabled());
        QVERIFY(m_window->Button2->isEnabled());
        QVERIFY(m_window->tmr->isActive());
        QCOMPARE(m_window->pb1->maximum(), 8);
        QCOMPARE(m_window->pb1->value(), 8);
        QCOMPARE(m_window->lbl2->text(), QStringLiteral("00:00:00")); // untouched until the first tick
        QCOMPARE(m_window->FShutdownTime, zrv::test::timeOfDayOf(12, 35, 5));

        QStringList shown;
        while (m_window->tmr->isActive()) {
            m_clock.advance(m_window->countdown().msToNextTick());
            m_window->tmrTimer();
            shown << m_window->lbl2->text();
            QCOMPARE(m_window->pb1->value(), shown.last().section(':', 2).toInt());
            QVERIFY(shown.size() < 20);
        }
        QCOMPARE(shown,
            QStringList({ "0:0:8", "0:0:7", "0:0:6", "0:0:5", "0:0:4", "0:0:3", "0:0:2", "0:0:1", "0:0:0" }));
        QCOMPARE(shutdownCalls(), 1);
        QCOMPARE(m_window->countdown().state(), State::Fired);
        QVERIFY(m_boxes.isEmpty());
        // The machine is going down: the buttons stay as they are.
        QVERIFY(!m_window->Button1->isEnabled());
        QVERIFY(m_window->Button2->isEnabled());
    }

    void stopReturnsToIdleAndStartRecomputes()
    {
        setField(12, 44, 56);
        QTest::mouseClick(m_window->Button1, Qt::LeftButton);
        QCOMPARE(m_window->pb1->maximum(), 599);
        runTicks(3);
        const QString shown = m_window->lbl2->text();
        QTest::mouseClick(m_window->Button2, Qt::LeftButton);
        QVERIFY(m_window->Button1->isEnabled());
        QVERIFY(!m_window->Button2->isEnabled());
        QVERIFY(!m_window->tmr->isActive());
        QCOMPARE(m_window->lbl2->text(), shown);
        QCOMPARE(m_window->countdown().state(), State::Idle);

        m_clock.advance(60'000);
        QTest::mouseClick(m_window->Button1, Qt::LeftButton);
        QCOMPARE(m_window->pb1->maximum(), 537); // 597.02 s left after three ticks, less a minute
        QVERIFY(!m_window->Button1->isEnabled());
        QCOMPARE(shutdownCalls(), 0);
    }

    // When the system will not allow the power-off, Start still starts but says so at once.
    void startWarnsWhenThePowerOffIsNotAllowed()
    {
        m_power.privilegeAnswer = zrv::PowerResult::failure(
            "org.freedesktop.login1.Manager.CanPowerOff", "CanPowerOff answered \"challenge\"");
        setField(13, 0, 0);
        QTest::mouseClick(m_window->Button1, Qt::LeftButton);
        QCOMPARE(m_window->countdown().state(), State::Counting);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].icon, QMessageBox::Warning);
        QVERIFY(m_boxes[0].text.contains("challenge"));
    }

    void refusedPowerOffIsReportedAndReturnsToIdle()
    {
        m_power.shutdownAnswer = zrv::PowerResult::failure(
            "org.freedesktop.login1.BlockedByInhibitorLock", "Operation inhibited by \"backup\"");
        setField(12, 34, 58);
        QTest::mouseClick(m_window->Button1, Qt::LeftButton);
        runTicks(5);
        QCOMPARE(shutdownCalls(), 1);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(m_boxes[0].title, QStringLiteral("Zorvat定时关机"));
        QVERIFY(m_boxes[0].text.contains(QStringLiteral("无法关闭计算机")));
        QVERIFY(m_boxes[0].text.contains("org.freedesktop.login1.BlockedByInhibitorLock"));
        QVERIFY(m_boxes[0].text.contains("Operation inhibited by \"backup\""));
        QVERIFY(m_window->Button1->isEnabled());
        QVERIFY(!m_window->Button2->isEnabled());
        QVERIFY(!m_window->tmr->isActive());
        QCOMPARE(m_window->countdown().state(), State::Idle);
    }

    // The machine slept across the target: ask, and power off only after a grace period or on request.
    void missedTargetAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("shutdowns");
        QTest::addColumn<int>("state");
        QTest::newRow("shut down now") << int(QMessageBox::Yes) << 1 << int(State::Fired);
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << 0 << int(State::Idle);
        QTest::newRow("no answer within the grace period")
            << int(QMessageBox::NoButton) << 1 << int(State::Fired);
    }

    void missedTargetAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(int, shutdowns);
        QFETCH(int, state);
        setField(12, 35, 30);
        QTest::mouseClick(m_window->Button1, Qt::LeftButton);
        runTicks(2);
        m_clock.advance(3600'000); // asleep for an hour
        m_answer = static_cast<QMessageBox::StandardButton>(answer);
        m_window->tmrTimer();
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].buttonTexts.value(QMessageBox::Yes), QStringLiteral("立即关机"));
        QCOMPARE(m_boxes[0].buttonTexts.value(QMessageBox::Cancel), QStringLiteral("取消"));
        QVERIFY(m_boxes[0].text.contains(QStringLiteral("60 秒")));
        QCOMPARE(shutdownCalls(), 0 + (answer == QMessageBox::Yes ? 1 : 0));

        // The grace period runs on the clock; at its end only an unanswered question powers off.
        m_clock.advance(58'000);
        runTicks(1);
        QCOMPARE(shutdownCalls(), answer == QMessageBox::Yes ? 1 : 0);
        runTicks(3);
        QCOMPARE(shutdownCalls(), shutdowns);
        QCOMPARE(int(m_window->countdown().state()), state);
        QCOMPARE(m_window->Button1->isEnabled(), state == int(State::Idle));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
