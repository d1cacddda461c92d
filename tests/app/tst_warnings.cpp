// SPDX-License-Identifier: GPL-3.0-or-later
// The window's warnings before the power-off, on a fake clock, with a real notification server and a
// mock logind on private buses: the warnings at their times, "推迟10分钟" and "取消关机" acting on the power
// clock, the window raised when no server takes the warning, the idle lock on every path, refusals in
// plain words with the system's in the details, and the clock changes at Start and when overdue.
#include "FakeClock.h"
#include "LoopbackOnlyNetwork.h"
#include "MessageBox.h"
#include "MockLogind.h"
#include "PollingWait.h"
#include "RecordingPowerOff.h"
#include "SessionMock.h"
#include "Unit1.h"
#include "WindowParts.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusUnixFileDescriptor>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <ctime>

using zrv::MessageRequest;
using zrv::test::FakeClock;
using zrv::test::part;
using State = zrv::Countdown::State;

namespace {

constexpr std::int64_t MinuteMs = 60'000;

// Counts whole days from 1970-01-01 in the proleptic calendar through std::chrono and multiplies
// by zrv::MsPerDay, with no zone applied, so the result is that date's midnight as a plain day
// count; 2026-03-29 is day 20541.
std::int64_t localDayMs(int y, unsigned m, unsigned d)
{
    using namespace std::chrono;
    return sys_days(year_month_day { year(y), month(m), day(d) }).time_since_epoch().count() * zrv::MsPerDay;
}

// A null zone removes TZ, so the process falls back to the system's own zone; cleanup relies on
// this to undo what a test set.
void useZone(const char* zone)
{
    if (zone)
        setenv("TZ", zone, 1);
    else
        unsetenv("TZ");
    // Makes the C library read TZ again now, so conversions after this call use the zone just set
    // and not one remembered from before.
    tzset();
}

// Returns how many idle inhibitors logind lists for this program, or -1 when the call gets no
// proper reply, so a QTRY_COMPARE against 0 cannot pass on a failed call.
int logindIdleLocks()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("ListInhibitors"));
    // Blocks for at most 5000 ms; a mock that does not answer in time yields an error reply and so
    // -1.
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return -1;
    // The first argument is an array of six-field structures (what, who, why, mode, uid, pid);
    // every field is read, even the unused ones, so the next structure starts in the right place.
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    int count = 0;
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        // Only an exact "idle" from exactly this program counts, so the shutdown lock that
        // refusalsInPlainWordsWithDetails takes for "Backup" is never part of the count.
        if (what == QLatin1String("idle") && who == QStringLiteral("Zorvat定时关机"))
            ++count;
    }
    list.endArray();
    return count;
}

} // namespace

// Each slot gets a new power recorder, mock logind and box handler from init; the window and
// notification server are made by the slot itself, and cleanup drops them all.
class TestWarnings : public QObject
{
    Q_OBJECT

private:
    // initTestCase refuses to run unless this reports ready.
    zrv::test::LoopbackOnlyNetwork m_network;
    FakeClock m_clock;
    // Made again in init, so each test's request count starts at zero.
    std::unique_ptr<zrv::RecordingPowerOff> m_power;
    zrv::test::PollingWait m_wait;
    std::unique_ptr<zrv::test::MockService> m_logind;
    // Stays empty unless a test calls startServer, so tests without it meet no notification server
    // on the session bus.
    std::unique_ptr<zrv::test::SessionMock> m_server;
    std::unique_ptr<TMainFrm> m_window;
    // Gets every message box the window asks for in place of a real one, through the handler
    // installed in init.
    QList<MessageRequest> m_boxes;

    // Finds a child of the window by its object name; T defaults to QObject when only the object
    // is needed.
    template <typename T = QObject> T* get(const char* name) const { return part<T>(m_window.get(), name); }
    QTimer* timer() const { return get<QTimer>("tmr"); }
    int requests() const { return m_power->count("requestPowerOff"); }
    State state() const { return m_window->core().state(); }
    // Counts every Notify the mock server received, including ones that replace an earlier
    // warning.
    int notifications() const { return static_cast<int>(m_server->calls(QStringLiteral("Notify")).size()); }
    int closes() const
    {
        return static_cast<int>(m_server->calls(QStringLiteral("CloseNotification")).size());
    }

    // The capabilities string is placed into the mock's JSON settings as given; false means the
    // mock did not start, which callers turn into a failure with QVERIFY.
    bool startServer(const QString& capabilities)
    {
        m_server = std::make_unique<zrv::test::SessionMock>(QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("notification_daemon"),
            QStringLiteral("{\"capabilities\": \"%1\"}").arg(capabilities));
        return m_server->start();
    }

    void createWindow() { m_window = std::make_unique<TMainFrm>(m_clock, *m_power, m_wait.wait()); }

    // Goes the way a user does, setting the time field and then clicking Button1, so the window's
    // own Start handling runs.
    void startAt(int hours, int minutes, int seconds)
    {
        get<QTimeEdit>("DateTimePicker1")->setTime(QTime(hours, minutes, seconds));
        QTest::mouseClick(get<QPushButton>("Button1"), Qt::LeftButton);
    }

    // Moves the clock to a time of today and lets the window's tick run there.
    void tickAt(int hours, int minutes, int seconds)
    {
        m_clock.setTimeOfDay(hours, minutes, seconds);
        // When counting has ended the timer is stopped and no tick is forced, so tickAt stays
        // harmless after a cancel.
        if (timer()->isActive())
            zrv::test::fire(timer());
    }

    // As the user would press a button of the notification: the server numbers ours from 1.
    void press(const QString& action)
    {
        // Emits ActionInvoked with signature "us" (notification id, action key); a failed compare
        // here only returns from press, but the test is still marked failed.
        const QDBusMessage reply = m_server->mockCall(QStringLiteral("EmitSignal"),
            { QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"),
                QStringLiteral("us"), QVariantList { 1u, action } });
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    }

private slots:
    void initTestCase()
    {
        QString why;
        // A failure in initTestCase ends the whole run, so no test ever reaches whatever buses it
        // found in place of private ones.
        if (!zrv::test::onPrivateSystemBus(&why) || !zrv::test::onPrivateSessionBus(&why))
            QFAIL(qPrintable(QStringLiteral("refusing to run: ") + why));
        QVERIFY(m_network.isReady());
    }

    void init()
    {
        // Each test starts at 12:00:00 UTC; only the zone tests move away from UTC after this.
        useZone("UTC");
        m_clock.setTimeOfDay(12, 0, 0);
        m_power = std::make_unique<zrv::RecordingPowerOff>();
        m_boxes.clear();
        // Every box is answered with Ok, as if the user had accepted it at once.
        zrv::MessageBox::setHandler([this](const MessageRequest& request) {
            m_boxes.append(request);
            return QMessageBox::Ok;
        });
        m_logind = std::make_unique<zrv::test::MockService>(zrv::test::MockService::logind());
        QVERIFY(m_logind->start());
    }

    void cleanup()
    {
        // The window goes before the power recorder, servers and box handler it was built with.
        m_window.reset();
        m_power.reset();
        m_server.reset();
        m_logind.reset();
        zrv::MessageBox::setHandler({});
        useZone(nullptr);
    }

    // Target 12:10: nothing at 12:04:59, the first warning at 12:05:00 (five minutes before), the
    // second at 12:09:00 (one minute before).
    void warningsComeAtTheirTimesAndCancelStops()
    {
        QVERIFY(startServer(QStringLiteral("body actions")));
        createWindow();
        startAt(12, 10, 0);
        QCOMPARE(state(), State::Counting);
        tickAt(12, 4, 59);
        QCOMPARE(notifications(), 0);
        tickAt(12, 5, 0);
        QTRY_COMPARE(notifications(), 1);
        // In the Notify arguments of the notification spec, index 4 is the body; it must name the
        // target time.
        QVERIFY(m_server->calls(QStringLiteral("Notify"))[0].value(4).toString().contains(
            QStringLiteral("12:10:00")));
        tickAt(12, 8, 59);
        tickAt(12, 9, 0);
        QTRY_COMPARE(notifications(), 2);
        const QVariantList last = m_server->calls(QStringLiteral("Notify"))[1];
        QCOMPARE(last.value(1).toUInt(), 1u); // in place of the five-minute one
        // Index 5 holds the actions as key and label pairs, the keys being what press sends back.
        QCOMPARE(last.value(5).toStringList(),
            (QStringList { QStringLiteral("postpone"), QStringLiteral("推迟10分钟"), QStringLiteral("cancel"),
                QStringLiteral("取消关机") }));
        // By the time of the warnings, logind has been asked at least once whether a power-off is
        // allowed.
        QVERIFY(m_logind->calls(QStringLiteral("CanPowerOff")).size() >= 1);

        press(QStringLiteral("cancel"));
        QTRY_COMPARE(state(), State::Idle);
        QVERIFY(get<QPushButton>("Button1")->isEnabled());
        // Closed; once more when the warning's own reply was still on its way at the press.
        QTRY_VERIFY(closes() >= 1);
        // Whether closed once or twice, each close names id 1, the single warning this test has.
        for (const QVariantList& close : m_server->calls(QStringLiteral("CloseNotification")))
            QCOMPARE(close.value(0).toUInt(), 1u);
        // The target passes: nothing is requested.
        m_clock.setTimeOfDay(12, 10, 5);
        // Either the window's own waiting has reached the new clock or counting has stopped; both
        // give the passed target its chance to act.
        QTRY_VERIFY(m_wait.caughtUp(m_clock) || !timer()->isActive());
        QCOMPARE(requests(), 0);
        // Cancelling also gives the idle lock back.
        QTRY_COMPARE(logindIdleLocks(), 0);
    }

    // The server may send a press again and again: one warning postpones once.
    void postponeMovesThePowerOffTenMinutes_data()
    {
        QTest::addColumn<int>("presses");
        QTest::newRow("pressed once") << 1;
        // 150 identical presses must still postpone only once.
        QTest::newRow("the press repeated 150 times") << 150;
    }

    void postponeMovesThePowerOffTenMinutes()
    {
        QFETCH(int, presses);
        QVERIFY(startServer(QStringLiteral("body actions")));
        createWindow();
        startAt(12, 10, 0);
        // Kept so the postponed maximum can be compared: it grows by 600, ten minutes counted in
        // seconds.
        const int barMaximum = get<QProgressBar>("pb1")->maximum();
        tickAt(12, 9, 0);
        QTRY_COMPARE(notifications(), 1);
        for (int i = 0; i < presses; ++i)
            press(QStringLiteral("postpone"));
        // A postponed 12:10 becomes 12:20.
        QTRY_COMPARE(m_window->status().target, QTime(12, 20, 0));
        QTRY_COMPARE(get<QLabel>("lbl2")->text(),
            QString::fromStdString(zrv::displayText(
                zrv::remainingFigures(m_window->core().targetMs(), m_clock.localMs()))));
        // At 12:09 with a 12:20 target, 11 minutes, 660000 ms, remain.
        QCOMPARE(m_window->core().targetMs() - m_clock.localMs(), 11 * MinuteMs);
        QCOMPARE(get<QProgressBar>("pb1")->maximum(), barMaximum + 600);
        // Exactly one close, even after 150 presses.
        QTRY_COMPARE(closes(), 1);
        QCOMPARE(state(), State::Counting);

        // The old target passes quietly, the new one powers off.
        tickAt(12, 10, 1);
        QTRY_VERIFY(m_wait.caughtUp(m_clock));
        QCOMPARE(requests(), 0);
        QCOMPARE(state(), State::Counting);
        // The warnings come again before the new target.
        tickAt(12, 15, 0);
        QTRY_COMPARE(notifications(), 2);
        // The clock is moved without forcing a tick; the request must come from the window's own
        // waiting.
        m_clock.setTimeOfDay(12, 20, 0);
        QTRY_COMPARE(requests(), 1);
        const auto calls = m_power->calls();
        QCOMPARE(calls.back().name, std::string("requestPowerOff"));
        QTRY_COMPARE(logindIdleLocks(), 0);
    }

    // With no server, a minimized window is only brought up at 12:09, one minute before a 12:10
    // target.
    void withoutServerTheWindowComesUpAtTheLastMinute()
    {
        createWindow(); // no notification server on the bus
        m_window->show();
        startAt(12, 10, 0);
        m_window->showMinimized();
        QVERIFY(m_window->isMinimized());
        tickAt(12, 5, 0);
        tickAt(12, 8, 0);
        QVERIFY(m_window->isMinimized()); // five minutes before is not worth it
        tickAt(12, 9, 0);
        QTRY_VERIFY(!m_window->isMinimized() && m_window->isVisible());
    }

    // 0 Stop, 1 Exit, 2 a refused power-off, 3 the request.
    void idleLockFromStartUntil_data()
    {
        QTest::addColumn<int>("path");
        QTest::newRow("Stop") << 0;
        QTest::newRow("Exit") << 1;
        QTest::newRow("a refused power-off") << 2;
        QTest::newRow("the request") << 3;
    }

    // The idle lock is taken at Start and must be gone on every path; path 2 sets a refused answer
    // before the window is made.
    void idleLockFromStartUntil()
    {
        QFETCH(int, path);
        if (path == 2)
            m_power->setRequestAnswer(
                zrv::PowerResult::failure(zrv::PowerResult::Kind::AccessDenied, "org.freedesktop.DBus.Error.AccessDenied", "Permission denied"));
        createWindow();
        QCOMPARE(logindIdleLocks(), 0);
        // Five seconds ahead of the 12:00:00 clock.
        startAt(12, 0, 5);
        QTRY_COMPARE(logindIdleLocks(), 1);
        switch (path) {
        case 0:
            QTest::mouseClick(get<QPushButton>("Button2"), Qt::LeftButton);
            break;
        case 1:
            // Destroying the window counts as Exit and must give the lock back.
            m_window.reset();
            break;
        default:
            // Reaching the target: a refused request leaves the window Idle, an accepted one
            // Fired.
            m_clock.setTimeOfDay(12, 0, 5);
            QTRY_COMPARE(requests(), 1);
            QTRY_VERIFY(state() == (path == 2 ? State::Idle : State::Fired));
            break;
        }
        QTRY_COMPARE(logindIdleLocks(), 0);
    }

    void refusalsInPlainWordsWithDetails()
    {
        // A program holds a lock on shutdown a minute before; the request is then refused because of it.
        QDBusMessage inhibit = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
            QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
            QStringLiteral("Inhibit"));
        inhibit << QStringLiteral("shutdown") << QStringLiteral("Backup") << QStringLiteral("正在备份")
                << QStringLiteral("block");
        const QDBusMessage lock = QDBusConnection::systemBus().call(inhibit);
        QCOMPARE(lock.type(), QDBusMessage::ReplyMessage);
        m_power->setRequestAnswer(zrv::PowerResult::failure(zrv::PowerResult::Kind::Inhibited,
            "org.freedesktop.login1.BlockedByInhibitorLock", "Operation inhibited by \"Backup\""));
        QVERIFY(startServer(QStringLiteral("body actions")));
        createWindow();
        startAt(12, 10, 0);
        tickAt(12, 9, 0);
        QTRY_COMPARE(notifications(), 1);
        const QString warning = m_server->calls(QStringLiteral("Notify"))[0].value(4).toString();
        // The warning already names the lock's owner in Chinese quotes, with its reason.
        QVERIFY2(warning.contains(QStringLiteral("“Backup”")) && warning.contains(QStringLiteral("正在备份")),
            qPrintable(warning));
        m_clock.setTimeOfDay(12, 10, 0);
        QTRY_COMPARE(m_boxes.size(), 1);
        const MessageRequest& box = m_boxes[0];
        QCOMPARE(box.icon, QMessageBox::Critical);
        // The box text gives the owner and reason in plain words, with no D-Bus names; the details
        // hold the error name and message as the system gave them.
        QVERIFY2(box.text.contains(QStringLiteral("“Backup”（正在备份）")), qPrintable(box.text));
        QVERIFY2(!box.text.contains(QLatin1String("org.freedesktop")), qPrintable(box.text));
        QVERIFY(box.details.contains(QLatin1String("org.freedesktop.login1.BlockedByInhibitorLock")));
        QVERIFY(box.details.contains(QLatin1String("Operation inhibited by \"Backup\"")));
        QCOMPARE(state(), State::Idle);
    }

    // The handler is cleared so a real QMessageBox appears; a 20 ms poll finds it among the
    // top-level widgets, checks it and accepts it.
    void refusalBoxShowsItsDetails()
    {
        // The real box, as the user sees it: the details sit behind their own button.
        zrv::MessageBox::setHandler({});
        createWindow();
        m_power->setCanPowerOffAnswer(zrv::PowerResult::failure(zrv::PowerResult::Kind::Challenge,
            "org.freedesktop.login1.Manager.CanPowerOff", "CanPowerOff answered \"challenge\""));
        QMessageBox* shown = nullptr;
        QTimer poll;
        // The timer fires from whatever event loop is running, so it reaches the box even while
        // the Start click waits on it.
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    shown = box;
                    poll.stop();
                    // The details are the error name and its message joined by a newline.
                    QCOMPARE(box->detailedText(),
                        QStringLiteral("org.freedesktop.login1.Manager.CanPowerOff\nCanPowerOff answered "
                                       "\"challenge\""));
                    QVERIFY(box->text().contains(QStringLiteral("密码")));
                    QVERIFY(!box->text().contains(QLatin1String("challenge")));
                    box->accept();
                }
            }
        });
        poll.start(20);
        startAt(12, 30, 0);
        QTRY_VERIFY(shown != nullptr);
    }

    // 2026-03-29 and 2026-10-25 are the last Sundays of those months; in spring 02:00 jumps to
    // 03:00, so 02:30 does not exist that night.
    void skippedTimeIsRefusedAtStart_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("started");
        QTest::newRow("spring: 02:30, skipped this night") << 3 << 29 << 2 << 30 << false;
        QTest::newRow("spring: 03:30, after the change") << 3 << 29 << 3 << 30 << true;
        QTest::newRow("autumn: 02:30, which comes twice") << 10 << 25 << 2 << 30 << true;
        QTest::newRow("an ordinary day") << 6 << 15 << 2 << 30 << true;
    }

    void skippedTimeIsRefusedAtStart()
    {
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QFETCH(bool, started);
        useZone("Europe/Berlin");
        // 01:00 that day, in a zone that changes its clock on the last Sundays of March and October.
        m_clock.setLocalMs(
            localDayMs(2026, static_cast<unsigned>(month), static_cast<unsigned>(day)) + 3'600'000);
        createWindow();
        get<QTimeEdit>("DateTimePicker1")->setTime(QTime(hours, minutes, 0));
        QTest::mouseClick(get<QPushButton>("Button1"), Qt::LeftButton);
        // Only the skipped 02:30 is refused; the doubled autumn time and the ordinary day both
        // start.
        QCOMPARE(state() == State::Counting, started);
        QCOMPARE(m_boxes.size(), started ? 0 : 1);
        if (!started) {
            QCOMPARE(m_boxes[0].title, QStringLiteral("提示"));
            QVERIFY2(m_boxes[0].text.contains(QStringLiteral("02:30:00"))
                    && m_boxes[0].text.contains(QStringLiteral("时钟")),
                qPrintable(m_boxes[0].text));
        }
    }

    void overdueSaysWhatMovedTheClock_data()
    {
        QTest::addColumn<bool>("zoneChanged");
        QTest::newRow("the zone changed") << true;
        QTest::newRow("asleep, or the clock was set") << false;
    }

    // Target 12:05 in Shanghai; the clock jumps to 12:07, so the target is two minutes overdue,
    // and the box names the cause.
    void overdueSaysWhatMovedTheClock()
    {
        QFETCH(bool, zoneChanged);
        useZone("Asia/Shanghai");
        m_clock.setTimeOfDay(12, 0, 0);
        createWindow();
        startAt(12, 5, 0);
        // The only difference between rows: the zone changes between Start and the tick.
        if (zoneChanged)
            useZone("Europe/Berlin");
        m_clock.setTimeOfDay(12, 7, 0);
        zrv::test::fire(timer());
        QTRY_COMPARE(m_boxes.size(), 1);
        const QString text = m_boxes[0].text;
        // A zone change mentions 时区 and not 睡眠; otherwise the reverse.
        QVERIFY2(text.contains(QStringLiteral("时区")) == zoneChanged, qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("睡眠")) == !zoneChanged, qPrintable(text));
        // Button2 stops the count that is still running.
        QTest::mouseClick(get<QPushButton>("Button2"), Qt::LeftButton);
    }
};

// The window is made of widgets, so a full QApplication is needed.
QTEST_MAIN(TestWarnings)
#include "tst_warnings.moc"
