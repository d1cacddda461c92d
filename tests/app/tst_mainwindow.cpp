// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on the offscreen platform, with a fake clock and a recording power-off: what it shows,
// starting and stopping the countdown, the power-off through the power thread and its failures, the
// overdue question, and once with the real clock while the window thread is blocked.
#include "FakeClock.h"
#include "LoopbackOnlyNetwork.h"
#include "MessageBox.h"
#include "NoticePanel.h"
#include "PollingWait.h"
#include "RecordingPowerOff.h"
#include "Sanitizers.h"
#include "Unit1.h"
#include "WindowParts.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <QTimeEdit>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

using zrv::MessageRequest;
using zrv::test::FakeClock;
using zrv::test::part;
using State = zrv::Countdown::State;

// Holds the power-off request on the power thread until the test answers it, so that the window can be
// seen between the request and its answer. An unanswered request gives up after ten seconds.
class HeldPowerOff final : public zrv::PowerOff
{
public:
    std::string family() override { return "held"; }
    void prepare() override {}
    zrv::PowerResult canPowerOff() override { return zrv::PowerResult::success(); }
    zrv::PowerResult requestPowerOff() override
    {
        std::unique_lock lock(m_mutex);
        m_answered.wait_for(lock, std::chrono::seconds(10), [this] { return m_answer.has_value(); });
        return m_answer.value_or(zrv::PowerResult::failure("held", "not answered"));
    }

    void answer(const zrv::PowerResult& result)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_answer = result;
        }
        m_answered.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::optional<zrv::PowerResult> m_answer;
};

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    zrv::test::LoopbackOnlyNetwork m_network; // the window asks for its notice page when it is created
    FakeClock m_clock;
    std::unique_ptr<zrv::RecordingPowerOff> m_power;
    zrv::test::PollingWait m_wait;
    std::unique_ptr<TMainFrm> m_window;
    QList<MessageRequest> m_boxes;
    QMessageBox::StandardButton m_answer = QMessageBox::Ok;

    template <typename T = QObject>
    T* get(const char* name) const
    {
        return part<T>(m_window.get(), name);
    }
    QPushButton* button(const char* name) const { return get<QPushButton>(name); }
    QTimer* timer() const { return get<QTimer>("tmr"); }
    QString display() const { return get<QLabel>("lbl2")->text(); }
    QProgressBar* bar() const { return get<QProgressBar>("pb1"); }
    int requests() const { return m_power->count("requestPowerOff"); }
    State state() const { return m_window->core().state(); }

    void setField(int hours, int minutes, int seconds)
    {
        get<QTimeEdit>("DateTimePicker1")->setTime(QTime(hours, minutes, seconds));
    }
    void start() { QTest::mouseClick(button("Button1"), Qt::LeftButton); }

    // Runs the ticks that the window's timer would run, moving the clock to each one.
    void runTicks(int count)
    {
        for (int i = 0; i < count && timer()->isActive(); ++i) {
            m_clock.advance(m_window->core().msToNextTick());
            zrv::test::fire(timer());
        }
    }

    QMessageBox* openBox() const
    {
        for (QMessageBox* box : m_window->findChildren<QMessageBox*>()) {
            if (box->isVisible())
                return box;
        }
        return nullptr;
    }

    static QList<QMessageBox*> shownBoxes()
    {
        QList<QMessageBox*> shown;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
                shown.append(box);
        }
        return shown;
    }

    static qint64 residentKiB()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
        }
        return -1;
    }

    // Armed for 12:35:30 and asleep for an hour: the window's next tick asks what to do. The open question,
    // or none if the power thread did not catch up with the clock.
    QMessageBox* overdueQuestion()
    {
        setField(12, 35, 30);
        start();
        m_clock.advance(3600'000);
        if (!QTest::qWaitFor([this] { return m_wait.caughtUp(m_clock); }))
            return nullptr;
        zrv::test::fire(timer());
        return openBox();
    }

private slots:
    void init()
    {
        m_clock.setTimeOfDay(12, 34, 56, 300);
        m_power = std::make_unique<zrv::RecordingPowerOff>();
        m_boxes.clear();
        m_answer = QMessageBox::Ok;
        zrv::MessageBox::setHandler([this](const MessageRequest& request) {
            m_boxes.append(request);
            return m_answer;
        });
        m_window = std::make_unique<TMainFrm>(m_clock, *m_power, m_wait.wait());
    }

    void cleanup()
    {
        m_window.reset();
        m_power.reset();
        zrv::MessageBox::setHandler({});
    }

    void startsIdleOnTheCurrentTime()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Zorvat定时关机 v1.52"));
        QCOMPARE(m_window->windowIconText(), QStringLiteral("Zorvat定时关机"));
        QCOMPARE(get<QTimeEdit>("DateTimePicker1")->time(), QTime(12, 34, 56, 300)); // Start drops the fraction
        QCOMPARE(display(), QStringLiteral("00:00:00"));
        QVERIFY(button("Button1")->isEnabled());
        QVERIFY(!button("Button2")->isEnabled());
        QVERIFY(!timer()->isActive());
        QCOMPARE(bar()->minimum(), 0);
        QCOMPARE(bar()->maximum(), 100);
        QCOMPARE(bar()->value(), 0);
        QVERIFY(!m_window->status().armed);
        QVERIFY(m_boxes.isEmpty());
    }

    void controlsAreLaidOutAndLabelled_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("lbl3") << "提示:点击最小化或关闭可以将本窗口最小化到系统托盘图标哟!" << QPoint(32, 16);
        QTest::newRow("lbl1") << "请选择关机时间:" << QPoint(32, 48);
        QTest::newRow("Button1") << "开  始" << QPoint(328, 40);
        QTest::newRow("Button2") << "停  止" << QPoint(424, 40);
        QTest::newRow("btn1") << "捐助我们" << QPoint(328, 80);
        QTest::newRow("Button3") << "退出程序" << QPoint(424, 80);
        QTest::newRow("btn2") << "访问Zorvat" << QPoint(328, 120);
        QTest::newRow("Button4") << "使用帮助" << QPoint(424, 120);
        QTest::newRow("lbl2") << "00:00:00" << QPoint(112, 112);
        QTest::newRow("N1") << "还原主窗口" << QPoint();
        QTest::newRow("N2") << "退出程序" << QPoint();
    }

    void controlsAreLaidOutAndLabelled()
    {
        QFETCH(QString, text);
        QFETCH(QPoint, position);
        QObject* object = get(QTest::currentDataTag());
        QCOMPARE(object->property("text").toString(), text);
        if (auto* widget = qobject_cast<QWidget*>(object))
            QCOMPARE(widget->pos(), position);
    }

    void everyComponentCarriesItsName()
    {
        for (const char* name : { "Button1", "DateTimePicker1", "cltrycn1", "pm1", "N1", "N2", "lbl1", "tmr",
                 "lbl2", "pb1", "Button2", "WebBrowser1", "lbl3", "btn1", "Button3", "Button4", "btn2", "qovpnrl1",
                 "auAutoUpgrader1", "SkinData1" })
            QVERIFY2(m_window->findChild<QObject*>(QString::fromLatin1(name)), name);
    }

    void tabVisitsTheControlsInOrder()
    {
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        button("Button2")->setEnabled(true); // disabled controls are skipped, and Stop starts disabled
        button("Button1")->setFocus();
        const QList<QWidget*> expected { button("Button2"), get<QWidget>("DateTimePicker1"), button("btn1"),
            button("Button3"), button("btn2"), button("Button4"), get<QWidget>("WebBrowser1"), button("Button1") };
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            QVERIFY2(focused == next || next->isAncestorOf(focused),
                qPrintable(QStringLiteral("focus on %1")
                               .arg(focused ? focused->metaObject()->className() : "nothing")));
        }
        QCOMPARE(bar()->focusPolicy(), Qt::NoFocus);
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
        get<QTimeEdit>("DateTimePicker1")->setTime(field);
        start();
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].icon, QMessageBox::Information);
        QCOMPARE(m_boxes[0].title, QStringLiteral("提示"));
        QCOMPARE(m_boxes[0].text, QStringLiteral("关机时间不能小于或等于当前时间"));
        QCOMPARE(m_boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(button("Button1")->isEnabled());
        QVERIFY(!button("Button2")->isEnabled());
        QVERIFY(!timer()->isActive());
        QCOMPARE(state(), State::Idle);
    }

    void startCountsDownToThePowerOff()
    {
        setField(12, 35, 5); // 8.7 s ahead
        start();
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(!button("Button1")->isEnabled());
        QVERIFY(button("Button2")->isEnabled());
        QVERIFY(timer()->isActive());
        QCOMPARE(bar()->maximum(), 8);
        QCOMPARE(bar()->value(), 8);
        QCOMPARE(display(), QStringLiteral("00:00:00")); // untouched until the first tick
        QCOMPARE(m_window->status().target, QTime(12, 35, 5));
        QTRY_COMPARE(m_power->count("canPowerOff"), 1);

        QStringList shown;
        while (timer()->isActive()) {
            m_clock.advance(m_window->core().msToNextTick());
            zrv::test::fire(timer());
            shown << display();
            QCOMPARE(bar()->value(), shown.last().section(':', 2).toInt());
            QVERIFY(shown.size() < 20);
        }
        QCOMPARE(shown,
            QStringList({ "0:0:8", "0:0:7", "0:0:6", "0:0:5", "0:0:4", "0:0:3", "0:0:2", "0:0:1", "0:0:0" }));
        // The power thread, not the tick, makes the request.
        QTRY_COMPARE(state(), State::Fired);
        QCOMPARE(requests(), 1);
        QVERIFY(m_boxes.isEmpty());
        // The machine is going down: the buttons stay as they are.
        QVERIFY(!button("Button1")->isEnabled());
        QVERIFY(button("Button2")->isEnabled());
        QTest::qWait(50);
        QCOMPARE(requests(), 1);
    }

    void stopReturnsToIdleAndStartRecomputes()
    {
        setField(12, 44, 56);
        start();
        QCOMPARE(bar()->maximum(), 599);
        runTicks(3);
        const QString shown = display();
        QTest::mouseClick(button("Button2"), Qt::LeftButton);
        QVERIFY(button("Button1")->isEnabled());
        QVERIFY(!button("Button2")->isEnabled());
        QVERIFY(!timer()->isActive());
        QCOMPARE(display(), shown);
        QCOMPARE(state(), State::Idle);

        m_clock.advance(60'000);
        start();
        QCOMPARE(bar()->maximum(), 537); // 597.02 s left after three ticks, less a minute
        QVERIFY(!button("Button1")->isEnabled());
        QCOMPARE(requests(), 0);
    }

    // The command line's way in: the same rules and answers as Start and Stop, and a status.
    void armCancelAndStatus()
    {
        TMainFrm::ArmAnswer answer = m_window->armAt(QTime(12, 0, 0));
        QCOMPARE(answer.refusal, TMainFrm::ArmAnswer::Refusal::NotLater);
        QCOMPARE(answer.text, QStringLiteral("关机时间不能小于或等于当前时间"));
        QVERIFY(!m_window->cancel());

        answer = m_window->armAt(QTime(14, 36, 0));
        QVERIFY(answer.armed());
        QVERIFY(!button("Button1")->isEnabled());
        const TMainFrm::Status status = m_window->status();
        QVERIFY(status.armed);
        QCOMPARE(status.target, QTime(14, 36, 0));
        QCOMPARE(status.line, QStringLiteral("将在 14:36:00 关机，还剩 2:1:3")); // 7263.7 s

        // A second arming is refused as such, and changes nothing (not even the time field).
        answer = m_window->armAt(QTime(15, 0, 0));
        QCOMPARE(answer.refusal, TMainFrm::ArmAnswer::Refusal::AlreadyRunning);
        QCOMPARE(m_window->status().target, QTime(14, 36, 0));
        QCOMPARE(get<QTimeEdit>("DateTimePicker1")->time(), QTime(14, 36, 0));

        QVERIFY(m_window->cancel());
        QVERIFY(!m_window->status().armed);
        QCOMPARE(m_window->status().line, QStringLiteral("空闲"));
        QVERIFY(button("Button1")->isEnabled());
        QVERIFY(m_boxes.isEmpty());
    }

    // Through the target, the grace period and the request: what --status and Status() say, and the
    // window's display. The time left counts down to the power-off; it never grows from the target.
    void statusThroughTheGracePeriod_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown"); // on the display; empty: no tick has run since the last one
        QTest::newRow("counting") << 0 << QStringLiteral("将在 12:35:30 关机，还剩 0:0:9")
                                  << QStringLiteral("0:0:9");
        QTest::newRow("asleep past the target, no tick yet")
            << 1 << QStringLiteral("设定的关机时间 12:35:30 已经过去，电脑将在 60 秒后关机") << QString();
        QTest::newRow("the grace period begins")
            << 2 << QStringLiteral("设定的关机时间 12:35:30 已经过去，电脑将在 60 秒后关机")
            << QStringLiteral("0:1:0");
        QTest::newRow("ten seconds into the grace period")
            << 3 << QStringLiteral("设定的关机时间 12:35:30 已经过去，电脑将在 50 秒后关机")
            << QStringLiteral("0:0:50");
        QTest::newRow("requested at its end")
            << 4 << QStringLiteral("已请求关机，正在等待系统答复") << QStringLiteral("已请求关机");
        QTest::newRow("accepted") << 5 << QStringLiteral("系统已接受关机请求，正在关机")
                                  << QStringLiteral("正在关机");
        QTest::newRow("refused") << 6 << QStringLiteral("空闲") << QStringLiteral("0:0:0");
    }

    void statusThroughTheGracePeriod()
    {
        QFETCH(int, stage);
        QFETCH(QString, line);
        QFETCH(QString, shown);
        HeldPowerOff held;
        m_window = std::make_unique<TMainFrm>(m_clock, held, m_wait.wait());
        // Answered and gone before the backend is, whatever the outcome.
        const auto release = qScopeGuard([&] {
            held.answer(zrv::PowerResult::success());
            m_window.reset();
        });
        m_answer = QMessageBox::NoButton; // the overdue question stays open
        setField(12, 35, 30);
        start();
        m_clock.setTimeOfDay(12, 35, 20, 300);
        zrv::test::fire(timer());
        if (stage >= 1)
            m_clock.setTimeOfDay(12, 35, 57); // asleep across the target
        if (stage >= 2) {
            QTRY_VERIFY(m_wait.caughtUp(m_clock)); // the power thread's grace period starts at the same time
            zrv::test::fire(timer());
            QCOMPARE(state(), State::Missed);
        }
        if (stage >= 3) {
            m_clock.advance(10'000);
            zrv::test::fire(timer());
        }
        if (stage >= 4) {
            m_clock.advance(50'000);
            QTRY_COMPARE(state(), State::Fired);
        }
        if (stage == 5)
            held.answer(zrv::PowerResult::success());
        if (stage == 6) {
            held.answer(
                zrv::PowerResult::failure(zrv::PowerResult::Kind::Inhibited, "org.freedesktop.login1.BlockedByInhibitorLock", "inhibited"));
            QTRY_COMPARE(state(), State::Idle);
            QVERIFY(button("Button1")->isEnabled());
        }
        QTRY_COMPARE(m_window->status().line, line);
        if (!shown.isEmpty())
            QCOMPARE(display(), shown);
    }

    // "推迟10分钟": from the overdue question, the target moves ten minutes from now and the box closes;
    // the power-off then comes at the new target only.
    void postponeFromTheOverdueQuestion()
    {
        m_answer = QMessageBox::NoButton;
        QCOMPARE(m_window->postpone(600'000).refusal, TMainFrm::PostponeAnswer::Refusal::NotArmed);
        QPointer<QMessageBox> box = overdueQuestion();
        QVERIFY(box);
        QVERIFY(m_window->postpone(600'000).postponed());
        QTRY_VERIFY(!box);
        QCOMPARE(state(), State::Counting);
        QCOMPARE(m_window->status().target, QTime(13, 44, 56, 300)); // ten minutes from 13:34:56.3
        // The time field shows the target the countdown holds, as --status does.
        QCOMPARE(get<QTimeEdit>("DateTimePicker1")->time(), QTime(13, 44, 56, 300));
        m_clock.advance(120'000); // past the old grace period
        QTRY_VERIFY(m_wait.caughtUp(m_clock));
        QCOMPARE(requests(), 0);
        m_clock.advance(480'000);
        QTRY_COMPARE(requests(), 1);
        QTRY_COMPARE(state(), State::Fired);
    }

    // Postponed again and again, the target stops a day after the time chosen; the refusal is said in one
    // box that does not wait, and the day of postponing is never taken for a clock moved back.
    void postponeStopsADayAfterTheTimeChosen()
    {
        m_answer = QMessageBox::NoButton; // the refusal stays on the screen
        setField(12, 35, 30);
        start();
        const std::int64_t chosen = m_window->core().targetMs();
        int refused = 0;
        for (int i = 0; i < 150; ++i) {
            const TMainFrm::PostponeAnswer answer = m_window->postpone(600'000);
            if (i == 0)
                QCOMPARE(get<QTimeEdit>("DateTimePicker1")->time(), QTime(12, 45, 30));
            if (!answer.postponed()) {
                ++refused;
                QCOMPARE(answer.refusal, TMainFrm::PostponeAnswer::Refusal::PastLimit);
                QCOMPARE(answer.text,
                    QStringLiteral("不能再推迟了：关机时间最多只能推迟到设定的时间 12:35:30 之后 24 小时。"));
            }
            runTicks(1);
        }
        QCOMPARE(refused, 6);
        QCOMPARE(m_window->core().targetMs() - chosen, zrv::MsPerDay);
        QTRY_VERIFY(m_wait.caughtUp(m_clock));
        QTest::qWait(20); // whatever the power thread reported has arrived
        QCOMPARE(state(), State::Counting);
        QVERIFY(timer()->isActive());
        // Every refusal said, and nothing else (no clock moved back), in one box on the screen.
        QCOMPARE(m_boxes.size(), refused);
        for (const MessageRequest& box : std::as_const(m_boxes))
            QCOMPARE(box.text,
                QStringLiteral("不能再推迟了：关机时间最多只能推迟到设定的时间 12:35:30 之后 24 小时。"));
        QCOMPARE(shownBoxes().size(), 1);
        QVERIFY(openBox());
        QCOMPARE(openBox()->windowModality(), Qt::NonModal);
        QVERIFY(m_window->status().line.startsWith(QStringLiteral("将在 明天 12:35:30 关机，还剩 23:")));
        QCOMPARE(requests(), 0);
    }

    // When the system will not allow the power-off, Start still starts but says so, as soon as it knows.
    void startWarnsWhenThePowerOffIsNotAllowed()
    {
        m_power->setCanPowerOffAnswer(zrv::PowerResult::failure(zrv::PowerResult::Kind::Challenge,
            "org.freedesktop.login1.Manager.CanPowerOff", "CanPowerOff answered \"challenge\""));
        setField(13, 0, 0);
        start();
        QCOMPARE(state(), State::Counting);
        QTRY_COMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].icon, QMessageBox::Warning);
        // In plain words; the system's own go into the details.
        QVERIFY(m_boxes[0].text.contains(QStringLiteral("到时可能无法关机")));
        QVERIFY(m_boxes[0].text.contains(QStringLiteral("密码")));
        QVERIFY(!m_boxes[0].text.contains("challenge"));
        QVERIFY(m_boxes[0].details.contains("challenge"));
    }

    // Armed again and again (from a script, say) while the system wants a password, each time stopped once
    // the warning is up, and nobody at the screen: the warning stays one box that says the latest, no event
    // loop runs inside another, and memory stays flat. Each warning used to open one more modal box inside
    // the previous one's loop, until the stack ran out.
    void repeatedRefusalsShareOneBox()
    {
        zrv::MessageBox::setHandler({}); // the real boxes, unanswered
        constexpr int Armings = 300;
        constexpr int WarmUp = 30; // the first boxes bring in fonts and styles once
        // Numbered in the details, to know which arming the box shown speaks of.
        const auto refusal = [](int arming) {
            return zrv::PowerResult::failure(zrv::PowerResult::Kind::Challenge,
                "org.freedesktop.login1.Manager.CanPowerOff",
                "CanPowerOff answered \"challenge\" (arming " + std::to_string(arming) + ")");
        };
        const int baseLoopLevel = QThread::currentThread()->loopLevel();
        int arming = 0;
        int mostBoxes = 0;
        int deepestLoop = baseLoopLevel;
        qint64 residentAfterWarmUp = 0;
        qint64 residentAtEnd = 0;
        QStringList lastShown; // the arming that each box up at the end speaks of
        bool done = false;

        // Driven from the event loop, so that it goes on even inside a box's own loop, and closes every box
        // at the end, which unwinds such loops: the old way fails here instead of hanging.
        QTimer driver;
        driver.setInterval(1);
        const auto finish = [&](const QList<QMessageBox*>& shown) {
            driver.stop();
            residentAtEnd = residentKiB();
            for (QMessageBox* box : shown) {
                lastShown.append(box->detailedText().section(QLatin1Char('('), -1));
                box->reject();
            }
            done = true;
        };
        connect(&driver, &QTimer::timeout, this, [&] {
            const QList<QMessageBox*> shown = shownBoxes();
            mostBoxes = std::max(mostBoxes, static_cast<int>(shown.size()));
            deepestLoop = std::max(deepestLoop, QThread::currentThread()->loopLevel());
            const QString marker = QStringLiteral("(arming %1)").arg(arming);
            if (!std::any_of(shown.begin(), shown.end(),
                    [&](QMessageBox* box) { return box->detailedText().contains(marker); }))
                return;
            m_window->cancel();
            if (++arming == WarmUp)
                residentAfterWarmUp = residentKiB();
            if (arming == Armings)
                return finish(shown);
            m_power->setCanPowerOffAnswer(refusal(arming));
            if (!m_window->armAt(QTime(13, 0, 0)).armed())
                finish(shown);
        });
        m_power->setCanPowerOffAnswer(refusal(0));
        QVERIFY(m_window->armAt(QTime(13, 0, 0)).armed());
        driver.start();
        QTRY_VERIFY_WITH_TIMEOUT(done, 60'000);

        qInfo("%d armings: at most %d boxes, loops %d deep; resident memory after %d: %lld KiB, at the end: "
              "%lld KiB",
            arming, mostBoxes, deepestLoop - baseLoopLevel, WarmUp,
            static_cast<long long>(residentAfterWarmUp), static_cast<long long>(residentAtEnd));
        QCOMPARE(arming, Armings);
        QCOMPARE(m_power->count("canPowerOff"), Armings);
        QCOMPARE(mostBoxes, 1);
        QCOMPARE(deepestLoop, baseLoopLevel);
        QCOMPARE(lastShown, QStringList { QStringLiteral("arming 299)") });
        // A box each took about 600 KiB.
        if (!zrv::test::AddressSanitizer)
            QVERIFY2(residentAtEnd - residentAfterWarmUp < 8 * 1024,
                qPrintable(QStringLiteral("grew by %1 KiB").arg(residentAtEnd - residentAfterWarmUp)));
        QCOMPARE(state(), State::Idle);
    }

    void refusedPowerOffIsReportedAndReturnsToIdle()
    {
        m_power->setRequestAnswer(zrv::PowerResult::failure(zrv::PowerResult::Kind::Inhibited,
            "org.freedesktop.login1.BlockedByInhibitorLock", "Operation inhibited by \"backup\""));
        setField(12, 34, 58);
        start();
        runTicks(5);
        QTRY_COMPARE(m_boxes.size(), 1);
        QCOMPARE(requests(), 1);
        QCOMPARE(m_boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(m_boxes[0].title, QStringLiteral("Zorvat定时关机"));
        QVERIFY(m_boxes[0].text.contains(QStringLiteral("无法关闭计算机")));
        QVERIFY(m_boxes[0].text.contains(QStringLiteral("阻止关机")));
        QVERIFY(!m_boxes[0].text.contains("org.freedesktop"));
        QVERIFY(m_boxes[0].details.contains("org.freedesktop.login1.BlockedByInhibitorLock"));
        QVERIFY(m_boxes[0].details.contains("Operation inhibited by \"backup\""));
        QVERIFY(button("Button1")->isEnabled());
        QVERIFY(!button("Button2")->isEnabled());
        QVERIFY(!timer()->isActive());
        QCOMPARE(state(), State::Idle);
    }

    // The machine slept across the target: ask, and power off only after a grace period or on request.
    void missedTargetAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("state");
        QTest::newRow("shut down now") << int(QMessageBox::Yes) << 1 << int(State::Fired);
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << 0 << int(State::Idle);
        QTest::newRow("no answer within the grace period") << int(QMessageBox::NoButton) << 1 << int(State::Fired);
    }

    void missedTargetAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(int, requests);
        QFETCH(int, state);
        setField(12, 35, 30);
        start();
        runTicks(2);
        m_answer = static_cast<QMessageBox::StandardButton>(answer);
        m_clock.advance(3600'000); // asleep for an hour
        QTRY_VERIFY(m_wait.caughtUp(m_clock)); // the power thread's grace period starts at the same time
        zrv::test::fire(timer());
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].buttonTexts.value(QMessageBox::Yes), QStringLiteral("立即关机"));
        QCOMPARE(m_boxes[0].buttonTexts.value(QMessageBox::Cancel), QStringLiteral("取消"));
        QVERIFY(m_boxes[0].text.contains(QStringLiteral("60 秒")));
        QTRY_COMPARE(this->requests(), answer == QMessageBox::Yes ? 1 : 0);

        // The grace period runs on the clock; at its end only an unanswered question powers off.
        m_clock.advance(58'000);
        runTicks(1);
        QTest::qWait(20);
        QCOMPARE(this->requests(), answer == QMessageBox::Yes ? 1 : 0);
        runTicks(3);
        QTRY_COMPARE(this->requests(), requests);
        QTRY_COMPARE(int(this->state()), state);
        QCOMPARE(button("Button1")->isEnabled(), state == int(State::Idle));
        QCOMPARE(m_boxes.size(), 1);
    }

    // The real question box: its text counts down each second, and it closes when the countdown is
    // stopped or the power-off goes out.
    void overdueQuestionCountsDownAndCloses_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("Stop") << true;
        QTest::newRow("the request at the end of the grace period") << false;
    }

    void overdueQuestionCountsDownAndCloses()
    {
        QFETCH(bool, stop);
        m_answer = QMessageBox::NoButton;
        QPointer<QMessageBox> box = overdueQuestion();
        QVERIFY(box);
        QVERIFY(box->text().contains(QStringLiteral("60 秒")));
        for (const int left : { 59, 58, 57 }) {
            runTicks(1);
            QVERIFY2(box->text().contains(QStringLiteral("%1 秒").arg(left)), qPrintable(box->text()));
        }
        if (stop) {
            QTest::mouseClick(button("Button2"), Qt::LeftButton);
        } else {
            m_clock.advance(60'000);
            QTRY_COMPARE(requests(), 1);
        }
        QTRY_VERIFY(!box || !box->isVisible());
        QTRY_VERIFY(!box); // deleted, and its answer never delivered: the state is the one we left
        QCOMPARE(state(), stop ? State::Idle : State::Fired);
        QCOMPARE(requests(), stop ? 0 : 1);
    }

    // The date moved back a day while counting: stop and say so, instead of counting up for a day.
    void clockMovedBackStopsTheCountdown()
    {
        setField(12, 40, 0);
        start();
        runTicks(2);
        m_clock.advance(-zrv::MsPerDay);
        runTicks(1);
        QTRY_COMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].icon, QMessageBox::Warning);
        QVERIFY(m_boxes[0].text.contains(QStringLiteral("系统时间")));
        QVERIFY(m_boxes[0].text.contains(QStringLiteral("倒计时已停止")));
        QCOMPARE(state(), State::Idle);
        QVERIFY(button("Button1")->isEnabled());
        QVERIFY(!timer()->isActive());
        m_clock.advance(zrv::MsPerDay + 10 * 60'000); // the old target comes and goes
        QTest::qWait(50);
        QCOMPARE(requests(), 0);
    }

    // The window thread is blocked across the target (it runs no event at all), and the request still
    // goes out at the target: the power thread alone decides, on the clock the window was given.
    void requestGoesOutWhileTheWindowThreadIsBlocked()
    {
        setField(12, 35, 30);
        start();
        const auto requestWithoutTheWindow = [this](int expected) {
            // Waits on this thread without running its events, as a window thread stuck in a long task.
            QDeadlineTimer deadline(10'000);
            while (requests() != expected && !deadline.hasExpired())
                QThread::msleep(2);
            return requests() == expected;
        };
        m_clock.setTimeOfDay(12, 35, 29, 999);
        QVERIFY2(requestWithoutTheWindow(0), "the request went out before the target");
        while (!m_wait.caughtUp(m_clock))
            QThread::msleep(2);
        QCOMPARE(requests(), 0);
        m_clock.setTimeOfDay(12, 35, 30);
        QVERIFY2(requestWithoutTheWindow(1), "no request while the window thread was blocked");
        const std::vector<zrv::RecordingPowerOff::Call> calls = m_power->calls();
        const auto request = std::find_if(calls.begin(), calls.end(),
            [](const zrv::RecordingPowerOff::Call& call) { return call.name == "requestPowerOff"; });
        QVERIFY(request != calls.end());
        QVERIFY2(request->thread != std::this_thread::get_id(), "the request was made on the window thread");
        QCOMPARE(requests(), 1);
        QTRY_COMPARE(m_window->core().state(), State::Fired);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
