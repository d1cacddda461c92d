// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a keyboard user meets it, on a real X server whose 1280x800 screen is scaled by 2 (as
// ctest runs it): it sits on the screen, Enter presses the focused button, the focus moves on to 停 止
// once counting, and the bar never turns into Qt's "busy" animation.
#include "FakeClock.h"
#include "LoopbackOnlyNetwork.h"
#include "MessageBox.h"
#include "PollingWait.h"
#include "RecordingPowerOff.h"
#include "Unit1.h"
#include "WindowParts.h"
#include "CoolTrayIcon.h"

#include <QAccessible>
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

using zrv::test::FakeClock;
using zrv::test::part;
using State = zrv::Countdown::State;

class TestWindowManners : public QObject
{
    Q_OBJECT

private:
    zrv::test::LoopbackOnlyNetwork m_network;
    FakeClock m_clock;
    zrv::RecordingPowerOff m_power;
    zrv::test::PollingWait m_wait;
    std::unique_ptr<TMainFrm> m_window;
    QList<zrv::MessageRequest> m_boxes;

    QPushButton* button(const char* name) const { return part<QPushButton>(m_window.get(), name); }
    QProgressBar* bar() const { return part<QProgressBar>(m_window.get(), "pb1"); }

private slots:
    void init()
    {
        m_boxes.clear();
        zrv::MessageBox::setHandler([this](const zrv::MessageRequest& request) {
            m_boxes.append(request);
            return QMessageBox::Ok;
        });
        m_clock.setTimeOfDay(12, 0, 0);
        m_window = std::make_unique<TMainFrm>(m_clock, m_power, m_wait.wait());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup()
    {
        m_window.reset();
        zrv::MessageBox::setHandler({});
    }

    void placedOnTheScreen()
    {
        const QRect available = m_window->screen()->availableGeometry();
        QVERIFY2(available.contains(m_window->frameGeometry()),
            qPrintable(QStringLiteral("window at %1,%2 of %3x%4 on a work area of %5x%6")
                           .arg(m_window->frameGeometry().x())
                           .arg(m_window->frameGeometry().y())
                           .arg(m_window->frameGeometry().width())
                           .arg(m_window->frameGeometry().height())
                           .arg(available.width())
                           .arg(available.height())));
    }

    void startByKeyOrClick_data()
    {
        QTest::addColumn<int>("key"); // 0: a click
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("click") << 0 << Qt::KeyboardModifiers();
        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
        QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers();
    }

    // On the focused 开 始; then the focus goes on to 停 止, where no caret blinks while counting.
    void startByKeyOrClick()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        part<QTimeEdit>(m_window.get(), "DateTimePicker1")->setTime(QTime(13, 0, 0));
        button("Button1")->setFocus();
        if (key == 0)
            QTest::mouseClick(button("Button1"), Qt::LeftButton);
        else
            QTest::keyClick(button("Button1"), Qt::Key(key), modifiers);
        QCOMPARE(m_window->core().state(), State::Counting);
        QCOMPARE(QApplication::focusWidget(), button("Button2"));
        QCOMPARE(m_boxes.size(), 0);
    }

    void enterInTheTimeField_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
    }

    // Typed in and confirmed with Enter, as in a dialog: 开 始 is pressed, while it can be.
    void enterInTheTimeField()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        auto* field = part<QTimeEdit>(m_window.get(), "DateTimePicker1");
        field->setTime(QTime(13, 0, 0));
        field->setFocus();
        QTest::keyClick(field, Qt::Key(key), modifiers);
        QCOMPARE(m_window->core().state(), State::Counting);
        QCOMPARE(m_window->core().targetTimeOfDayMs(), 13 * 3600 * 1000);
        QCOMPARE(m_boxes.size(), 0);

        // Counting: Start is disabled, and Enter in the field does nothing (no box, no new target).
        field->setFocus();
        field->setTime(QTime(14, 0, 0));
        QTest::keyClick(field, Qt::Key(key), modifiers);
        QCOMPARE(m_window->core().targetTimeOfDayMs(), 13 * 3600 * 1000);
        QCOMPARE(m_boxes.size(), 0);
    }

    // What a screen reader is told: a frame named by its title, and the time field with its value.
    void assistiveTechnologies()
    {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(m_window.get());
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), m_window->windowTitle());

        auto* field = part<QTimeEdit>(m_window.get(), "DateTimePicker1");
        field->setTime(QTime(23, 5, 9));
        QAccessibleInterface* time = QAccessible::queryAccessibleInterface(field);
        QVERIFY(time);
        QCOMPARE(time->text(QAccessible::Name), QStringLiteral("关机时间"));
        QCOMPARE(time->text(QAccessible::Value), field->text());
        QVERIFY2(time->text(QAccessible::Value).contains(QStringLiteral("23")), qPrintable(field->text()));
        QAccessibleValueInterface* value = time->valueInterface();
        QVERIFY2(value, "the time field has no value interface");
        QCOMPARE(value->currentValue().toString(), field->text());
        // What AT-SPI's readers speak, its value being a number only.
        QAccessibleTextInterface* text = time->textInterface();
        QVERIFY2(text, "the time field has no text");
        QCOMPARE(text->text(0, text->characterCount()), field->text());
        QVERIFY(!time->text(QAccessible::Description).isEmpty());
    }

    // A trial run says so in the title and in the tray's tooltip, idle or counting.
    void dryRunIsMarked()
    {
        const QString title = m_window->windowTitle();
        auto* tray = part<TCoolTrayIcon>(m_window.get(), "cltrycn1");
        QCOMPARE(tray->Hint(), QStringLiteral("空闲"));
        m_window->setDryRun(true);
        QCOMPARE(m_window->windowTitle(), title + QStringLiteral("（试运行）"));
        QCOMPARE(tray->Hint(), QStringLiteral("空闲（试运行）"));
        QVERIFY(m_window->armAt(QTime(13, 0, 0)).armed());
        QCOMPARE(tray->Hint(), m_window->status().line + QStringLiteral("（试运行）"));
        QVERIFY2(tray->Hint().startsWith(QStringLiteral("将在 13:00:00 关机，还剩 ")), qPrintable(tray->Hint()));
        m_window->setDryRun(false);
        QCOMPARE(m_window->windowTitle(), title);
        QCOMPARE(tray->Hint(), m_window->status().line);
    }

    void barUnderASecondAhead()
    {
        m_clock.setTimeOfDay(12, 0, 0, 400);
        part<QTimeEdit>(m_window.get(), "DateTimePicker1")->setTime(QTime(12, 0, 1));
        QTest::mouseClick(button("Button1"), Qt::LeftButton);
        QCOMPARE(m_window->core().state(), State::Counting);
        // Qt shows a bar with no range as busy, an animation that never ends.
        QVERIFY(bar()->maximum() > bar()->minimum());
        QCOMPARE(bar()->value(), bar()->maximum());
        // The target: the request, and the bar still has its range.
        m_clock.setTimeOfDay(12, 0, 1);
        QTRY_COMPARE(m_power.count("requestPowerOff"), 1);
        QTRY_COMPARE(m_window->core().state(), State::Fired);
        QVERIFY(bar()->maximum() > bar()->minimum());
    }
};

QTEST_MAIN(TestWindowManners)
#include "tst_window_manners.moc"
