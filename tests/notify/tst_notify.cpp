// SPDX-License-Identifier: GPL-3.0-or-later
// The warnings before the power-off: when they fall due (a fake clock), what they say, and how they
// reach a real notification server (python3-dbusmock on a private session bus) and come back as actions;
// the last-minute check against a mock logind; the refusal texts.
#include "AppId.h"
#include "DesktopNotifier.h"
#include "FakeClock.h"
#include "HostileAnswers.h"
#include "MockLogind.h"
#include "PowerOutlook.h"
#include "PowerRefusal.h"
#include "RecordingPowerOff.h"
#include "SessionMock.h"
#include "ShutdownCore.h"
#include "ShutdownWarnings.h"
#include "StallWatchdog.h"
#include "WarningSchedule.h"
#include "WarningText.h"

#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using zrv::DesktopNotifier;
using zrv::WarningSchedule;
using Warning = zrv::WarningSchedule::Warning;

namespace {

// Schedule times in these tests are whole minutes of milliseconds: T = 100 * Minute = 6,000,000 ms
// of the fake day, which is 01:40:00, the time the last-minute warning text is checked for further
// down.
constexpr qint64 Minute = 60'000;
// The longest the window thread may be kept from its events by anything a peer sends; the tests allow
// twice that, for a machine busy with other work.
constexpr qint64 StallBoundMs = 50;
// No text that reaches the window from a peer is longer than this.
constexpr qsizetype LongestText = 2000;
// A connection object that was never connected: Qt's own calls on it never finish.
QDBusConnection noBus()
{
    // A QDBusConnection built from a name only refers to a connection registered under that name;
    // nothing registers this one, so the object is never connected and any notifier or check
    // handed it has to cope without a bus.
    return QDBusConnection(QStringLiteral("zrv-test-no-bus"));
}

// The core on a fake clock, with a power thread that sleeps until the test calls it; the warnings are
// driven by its tick as the window's timer drives them. Times are of the fake clock's day.
struct CoreOnFakeClock
{
    // Only postponements and requests for attention are counted, because those are the two things
    // the tests read back from the core; every other callback is left empty on purpose.
    struct Listener final : zrv::ShutdownCore::Listener
    {
        // Raised by postponed(); a press of the postpone action on a shown warning is expected to
        // bring this to exactly 1.
        int postpones = 0;
        // Raised by attentionNeeded(); expected to stay 0 while a notification server shows the
        // warnings, and to reach 1 when none does.
        int attention = 0;
        void armed() override { }
        void postponed() override { ++postpones; }
        void stopped() override { }
        void missed(int, bool) override { }
        void clockMovedBack() override { }
        void requested() override { }
        void accepted() override { }
        void refused(const zrv::PowerResult&) override { }
        void mayBeRefused(const zrv::PowerResult&) override { }
        void postponeRefused() override { }
        void attentionNeeded() override { ++attention; }
    };

    // The core reads the time only from this clock, so every step first sets its local time
    // through at() and only then calls the core.
    zrv::test::FakeClock clock;
    zrv::RecordingPowerOff power;
    Listener listener;
    // The core gets two hooks. The first posts each call onto qApp's event loop, so a callback
    // runs only once the test spins the loop, through QSignalSpy::wait, QTRY_* or qWait. The
    // second waits on the condition variable and ignores both time arguments, so only a notify
    // wakes the power thread.
    zrv::ShutdownCore core { clock, power,
        [](std::function<void()> call) {
            // A queued invocation with a functor runs later, in the thread of qApp's event loop,
            // and never inside the core's own call, so counters change only after the loop has
            // turned.
            QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
        },
        [](std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::int64_t, std::int64_t) {
            // No deadline is passed on, so this wait has no timeout: the thread stays here until
            // it is notified.
            wake.wait(lock);
        } };

    // The listener is set before anything is armed, so even the first callbacks reach the
    // counters.
    CoreOnFakeClock() { core.setListener(&listener); }
    // Turns a time of day into the fake clock's local milliseconds; for example, at(6,000,000) is
    // FakeClock::Day whole days plus 01:40:00.
    static qint64 at(qint64 ms) { return zrv::test::FakeClock::Day * zrv::MsPerDay + ms; }
    // The clock is set before arming because the core reads "now" while it arms. A failed QCOMPARE
    // here returns from this helper only; the failure is still recorded, but the calling test
    // keeps running.
    void armAt(qint64 nowMs, qint64 targetMs)
    {
        clock.setLocalMs(at(nowMs));
        QCOMPARE(core.armAt(targetMs), zrv::ShutdownCore::ArmRefusal::None);
    }
    // Stands in for the window's timer: the clock moves first, then the core ticks once, which is
    // when any warning that has fallen due is sent.
    void tick(qint64 nowMs)
    {
        clock.setLocalMs(at(nowMs));
        core.tick();
    }
};

// One step of a run of the schedule, at a time relative to the first target.
struct Step
{
    // Arm restarts the schedule, Poll asks what is due at that moment, and Disarm stops it; the
    // schedule test handles these three kinds and nothing else.
    enum Kind { Arm, Poll, Disarm } kind;
    // An absolute time in ms, written in the rows as T plus or minus some offset.
    qint64 atMs;
    // Zero means the first target T, so a row can never arm for a target of exactly zero.
    qint64 targetMs = 0; // Arm: the new target
    // What the poll at atMs must return; None means that nothing is due at that moment.
    Warning expected = Warning::None; // Poll
};

// Leaving out the target keeps T as the target; only a postponement row passes a new one.
Step arm(qint64 at, qint64 target = 0)
{
    return { Step::Arm, at, target };
}
// Leaving out the expected warning means the row demands that nothing is due.
Step poll(qint64 at, Warning expected = Warning::None)
{
    return { Step::Poll, at, 0, expected };
}

// The well-known name the mock server takes on the private session bus, and the name the emitted
// signals and direct calls are sent to.
const QString NotificationService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationPath = QStringLiteral("/org/freedesktop/Notifications");
// Where the tests add methods of their own to a mock.
const QString TestInterface = QStringLiteral("com.zorvat.Test");

// An empty capability list passes an empty parameter string, so the template keeps its own default
// capabilities; otherwise, for example, "body actions" becomes {"capabilities": "body actions"}.
zrv::test::SessionMock notificationServer(const QString& capabilities)
{
    return zrv::test::SessionMock(NotificationService, NotificationPath,
        QStringLiteral("notification_daemon"),
        capabilities.isEmpty() ? QString() : QStringLiteral("{\"capabilities\": \"%1\"}").arg(capabilities));
}

// Argument 6 of a recorded Notify call (signature susssasa{sv}i) is the hints dictionary. It may
// still be held as a QDBusArgument, which qdbus_cast demarshals; otherwise it is read as a plain
// map. A call with fewer arguments gives an empty map.
QVariantMap hintsOf(const QVariantList& notify)
{
    const QVariant hints = notify.value(6);
    if (hints.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(hints.value<QDBusArgument>());
    return hints.toMap();
}

// Every warning in these tests is for 23:30:00, the time string the text checks look for.
zrv::WarningContent content(Warning stage, zrv::PowerOutlook outlook = {})
{
    return { stage, QStringLiteral("23:30:00"), std::move(outlook) };
}

} // namespace

// Declared so that QList<Step> can be a data column and be read back with QFETCH.
Q_DECLARE_METATYPE(QList<Step>)

class NotifyTest : public QObject
{
    Q_OBJECT

private slots:
    // The mocks take well-known names, so nothing runs unless both buses are private ones. A QFAIL
    // in initTestCase stops every test function of this class from running.
    void initTestCase()
    {
        QString why;
        if (!zrv::test::onPrivateSystemBus(&why) || !zrv::test::onPrivateSessionBus(&why))
            QFAIL(qPrintable(why));
    }

    // With T at 100 minutes, the five-minute warning falls due at T - 300,000 ms and the
    // last-minute one at T - 60,000 ms. The rows probe the exact boundaries, late ticks and
    // re-arming.
    void schedule_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        const qint64 T = 100 * Minute;
        // Due exactly at T - 300,000: one millisecond before gives nothing, and a poll one second
        // after gives nothing again, so each warning comes once.
        QTest::newRow("armed ten minutes ahead: both, each once and not early")
            << QList<Step> { arm(T - 10 * Minute), poll(T - 5 * Minute - 1),
                   poll(T - 5 * Minute, Warning::FiveMinutes), poll(T - 5 * Minute + 1000),
                   poll(T - Minute - 1), poll(T - Minute, Warning::OneMinute), poll(T - 1000), poll(T) };
        // Armed at T - 180,000 ms, the five-minute moment has already passed, so it is never
        // given, not even late.
        QTest::newRow("armed three minutes ahead: only the last minute") << QList<Step> { arm(T - 3 * Minute),
            poll(T - 2 * Minute), poll(T - Minute, Warning::OneMinute), poll(T - 1000) };
        // Arming at the five-minute moment itself counts as too late for that warning, even though
        // the poll happens at that same moment.
        QTest::newRow("armed exactly five minutes ahead: not the five-minute one")
            << QList<Step> { arm(T - 5 * Minute), poll(T - 5 * Minute),
                   poll(T - Minute, Warning::OneMinute) };
        // Armed at T - 30,000 ms, both moments have passed, so none of the polls, including the
        // one at T, gives anything.
        QTest::newRow("armed thirty seconds ahead: none")
            << QList<Step> { arm(T - 30'000), poll(T - 29'000), poll(T - 1000), poll(T) };
        // At T - 30 s both warnings are overdue; only the one-minute warning is returned, and the
        // five-minute warning is then dropped for good.
        QTest::newRow("a late tick gives only the latest warning due")
            << QList<Step> { arm(T - 10 * Minute), poll(T - 30'000, Warning::OneMinute), poll(T - 20'000) };
        QTest::newRow("a tick after the target gives nothing")
            << QList<Step> { arm(T - 10 * Minute), poll(T + 1000), poll(T + 2 * Minute) };
        // Re-armed at T - 50 s for T + 10 min: at T the new target is still ten minutes away, so
        // nothing is due; the five-minute and one-minute warnings then come at T + 5 and T + 9
        // minutes.
        QTest::newRow("postponed in the last minute: both again before the new target")
            << QList<Step> { arm(T - 10 * Minute), poll(T - Minute, Warning::OneMinute),
                   arm(T - 50'000, T + 10 * Minute), poll(T), poll(T + 5 * Minute, Warning::FiveMinutes),
                   poll(T + 9 * Minute, Warning::OneMinute), poll(T + 10 * Minute) };
        // Disarmed at T - 6 min: neither moment that follows gives anything.
        QTest::newRow("stopped: nothing") << QList<Step> { arm(T - 10 * Minute),
            { Step::Disarm, T - 6 * Minute }, poll(T - 5 * Minute), poll(T - Minute) };
    }

    // The schedule does not keep the target itself; each poll is given the current target, which
    // only an Arm step changes.
    void schedule()
    {
        QFETCH(QList<Step>, steps);
        const qint64 T = 100 * Minute;
        WarningSchedule schedule;
        qint64 target = T; // the schedule's owner holds it
        for (const Step& step : steps) {
            switch (step.kind) {
            case Step::Arm:
                // An Arm step without a target goes back to T instead of keeping the previous
                // target.
                target = step.targetMs ? step.targetMs : T;
                schedule.arm(step.atMs, target);
                break;
            case Step::Disarm:
                schedule.disarm();
                break;
            case Step::Poll:
                // Each poll is compared on its own; a wrong result fails this row at the first
                // step that goes wrong.
                QCOMPARE(schedule.poll(step.atMs, target), step.expected);
                break;
            }
        }
    }

    // Each row gives a stage, whether the server offers actions, and the parts the body must and
    // must not contain.
    void warningTexts_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<bool>("actions");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // The hint about where to cancel belongs only in bodies for servers without actions; the
        // rows with actions demand that it is absent.
        const QString windowHint = QStringLiteral("托盘图标");
        QTest::newRow("five minutes, with actions")
            << int(Warning::FiveMinutes) << true
            << QStringList { QStringLiteral("5 分钟"), QStringLiteral("23:30:00") }
            << QStringList { windowHint };
        QTest::newRow("one minute, with actions")
            << int(Warning::OneMinute) << true
            << QStringList { QStringLiteral("1 分钟"), QStringLiteral("23:30:00") }
            << QStringList { windowHint };
        // Without action buttons the body has to name the window and the button label the user can
        // cancel with.
        QTest::newRow("without actions: where to cancel")
            << int(Warning::OneMinute) << false
            << QStringList { windowHint, QStringLiteral("还原主窗口"), QStringLiteral("停  止") }
            << QStringList {};
    }

    // The body is built straight from warningBody without any server, so these rows check only the
    // wording for each stage and action flag.
    void warningTexts()
    {
        QFETCH(int, stage);
        QFETCH(bool, actions);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const QString body = zrv::warningBody(content(Warning(stage)), actions);
        for (const QString& part : present)
            QVERIFY2(body.contains(part), qPrintable(body));
        for (const QString& part : absent)
            QVERIFY2(!body.contains(part), qPrintable(body));
    }

    // Each row pairs a CanPowerOff answer with at most one inhibitor (what, who, why, mode); an
    // empty "present" list means that no note may be produced at all.
    void outlookNotes_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("blocker"); // what, who, why, mode
        QTest::addColumn<QStringList>("present"); // empty: no note at all
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("all well") << "yes" << QStringList() << QStringList() << QStringList();
        // A lock in delay mode only holds the shutdown off for a while, and this row expects it to
        // produce no note.
        QTest::newRow("a delay lock is no obstacle")
            << "yes" << QStringList { "shutdown", "Updater", "saving", "delay" } << QStringList()
            << QStringList();
        // What lists sleep only, not shutdown, so even in block mode no note is expected.
        QTest::newRow("a sleep-only block is no obstacle")
            << "yes" << QStringList { "sleep:idle", "Player", "film", "block" } << QStringList()
            << QStringList();
        // What is a colon-separated list that includes shutdown, so the holder is named in
        // quotation marks with its reason, while the raw mode and lock-type words stay out of the
        // note.
        QTest::newRow("a shutdown block names its holder")
            << "yes" << QStringList { "shutdown:sleep", "GNOME Software", "正在安装更新", "block" }
            << QStringList { "“GNOME Software”", "正在安装更新", "无法关机" }
            << QStringList { "block", "shutdown" };
        // The raw answer word must not show; the note speaks of a password instead.
        QTest::newRow("challenge: a password")
            << "challenge" << QStringList() << QStringList { "密码" } << QStringList { "challenge" };
        QTest::newRow("no") << "no" << QStringList() << QStringList { "不允许" } << QStringList();
        QTest::newRow("na") << "na" << QStringList() << QStringList { "不支持" } << QStringList();
        // An answer outside the known set gets a generic note and is not echoed back, so "maybe"
        // must not appear.
        QTest::newRow("an unknown answer")
            << "maybe" << QStringList() << QStringList { "无法识别" } << QStringList { "maybe" };
    }

    // The outlook is built by hand with answered set to true; its blockers pass through
    // shutdownBlockers, the same filtering the live check uses on the inhibitor list.
    void outlookNotes()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, blocker);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        zrv::PowerOutlook outlook;
        outlook.answered = true;
        outlook.canPowerOff = answer;
        if (!blocker.isEmpty())
            outlook.blockers = zrv::shutdownBlockers({ { blocker[0], blocker[1], blocker[2], blocker[3] } });
        const QString note = zrv::outlookNote(outlook);
        // An empty note and hasProblem() must agree: a row either has a problem and a note, or has
        // neither.
        QCOMPARE(note.isEmpty(), present.isEmpty());
        QCOMPARE(outlook.hasProblem(), !present.isEmpty());
        for (const QString& part : present)
            QVERIFY2(note.contains(part), qPrintable(note));
        for (const QString& part : absent)
            QVERIFY2(!note.contains(part), qPrintable(note));
    }

    // The words for each kind of refusal the backend reports; its own error name and message stay in the
    // details.
    void refusals_data()
    {
        using Kind = zrv::PowerResult::Kind;
        // Each row gives a kind, the system's error name and message, an optional blocker name,
        // and the words the main text must contain.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("errorName");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("who"); // a blocker's name, when known
        QTest::addColumn<QStringList>("textHas");
        const QString canPowerOff = QStringLiteral("org.freedesktop.login1.Manager.CanPowerOff");
        QTest::newRow("no power service") << int(Kind::NoService) << "org.freedesktop.DBus.Error.ServiceUnknown"
                                          << "Neither logind nor ConsoleKit is available"
                                          << "" << QStringList { "找不到", "手动关机" };
        QTest::newRow("no system bus") << int(Kind::NoService) << "org.freedesktop.DBus.Error.Disconnected"
                                       << "Cannot connect to the system bus"
                                       << "" << QStringList { "找不到" };
        QTest::newRow("no reply") << int(Kind::NoReply) << "org.freedesktop.DBus.Error.NoReply"
                                  << "Did not receive a reply"
                                  << "" << QStringList { "没有及时回应", "稍后再试" };
        // Both message forms for a challenge must lead to the same text, so the wording depends on
        // the kind and not on how the message is phrased.
        QTest::newRow("challenge, as today's message") << int(Kind::Challenge) << canPowerOff
                                                       << "CanPowerOff answered \"challenge\""
                                                       << "" << QStringList { "密码", "其他用户", "管理员" };
        QTest::newRow("challenge, the bare answer") << int(Kind::Challenge) << canPowerOff << "challenge"
                                                    << "" << QStringList { "密码", "其他用户", "管理员" };
        QTest::newRow("no") << int(Kind::NotPermitted) << canPowerOff << "CanPowerOff answered \"no\""
                            << "" << QStringList { "不允许当前用户关机", "管理员" };
        QTest::newRow("na") << int(Kind::NotSupported) << canPowerOff << "na"
                            << "" << QStringList { "不支持", "手动关机" };
        QTest::newRow("an answer nobody knows") << int(Kind::UnknownAnswer) << canPowerOff
                                                << "CanPowerOff answered \"perhaps\""
                                                << "" << QStringList { "不认识", "手动关机" };
        QTest::newRow("access denied") << int(Kind::AccessDenied) << "org.freedesktop.DBus.Error.AccessDenied"
                                       << "Permission denied"
                                       << "" << QStringList { "没有关机的权限", "管理员" };
        // A Windows privilege error has no D-Bus name, yet with the same kind it must give the
        // same words as a D-Bus access denial.
        QTest::newRow("access denied on Windows") << int(Kind::AccessDenied)
                                                  << "AdjustTokenPrivileges: error 1300"
                                                  << "Not all privileges or groups referenced are assigned"
                                                  << "" << QStringList { "没有关机的权限", "管理员" };
        // With a blocker known, the text names the holder followed by its reason in parentheses;
        // that reason is the one the test function fills in for every blocker.
        QTest::newRow("blocked, holder known")
            << int(Kind::Inhibited) << "org.freedesktop.login1.BlockedByInhibitorLock"
            << "Operation inhibited"
            << "GNOME Software" << QStringList { "“GNOME Software”（正在安装更新）", "阻止关机" };
        // Without a blocker name, the text falls back to a generic "another program".
        QTest::newRow("blocked, holder unknown") << int(Kind::Inhibited)
                                                 << "org.freedesktop.login1.BlockedByInhibitorLock"
                                                 << "Operation inhibited"
                                                 << "" << QStringList { "另一个程序", "阻止关机" };
        QTest::newRow("interactive authorisation")
            << int(Kind::NeedsInteraction) << "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"
            << "Interactive authentication required."
            << "" << QStringList { "密码", "无人输入" };
        QTest::newRow("anything else") << int(Kind::Error) << "org.example.Error.Strange"
                                       << "a strange thing"
                                       << "" << QStringList { "详细信息" };
    }

    // A non-empty who adds one blocking shutdown lock with a fixed reason; describeRefusal
    // receives it together with the failure.
    void refusals()
    {
        QFETCH(int, kind);
        QFETCH(QString, errorName);
        QFETCH(QString, message);
        QFETCH(QString, who);
        QFETCH(QStringList, textHas);
        QList<zrv::Inhibitor> blockers;
        if (!who.isEmpty())
            blockers.append(
                { QStringLiteral("shutdown"), who, QStringLiteral("正在安装更新"), QStringLiteral("block") });
        // The failure is built from std::string values, which is why the row's QStrings are
        // converted first.
        const zrv::RefusalText refusal = zrv::describeRefusal(zrv::PowerResult::failure(
            zrv::PowerResult::Kind(kind), errorName.toStdString(), message.toStdString()), blockers);
        for (const QString& part : textHas)
            QVERIFY2(refusal.text.contains(part), qPrintable(refusal.text));
        // The system's own words stay out of the main text and go into the details.
        QVERIFY2(
            !refusal.text.contains(errorName) && !refusal.text.contains(QLatin1String("org.freedesktop")),
            qPrintable(refusal.text));
        // The message must also stay out of the main text; for the bare challenge row this means
        // the text cannot contain that word at all.
        QVERIFY2(!refusal.text.contains(message), qPrintable(refusal.text));
        QVERIFY(refusal.details.contains(errorName));
        QVERIFY(refusal.details.contains(message));
    }

    // A 100,000-character message must still give details of at most 2001 characters; this uses
    // the failure overload that takes no kind.
    void refusalDetailsAreBounded()
    {
        const QString flood(100'000, QLatin1Char('x'));
        const zrv::RefusalText refusal
            = zrv::describeRefusal(zrv::PowerResult::failure("org.example.Error.Flood", flood.toStdString()));
        QVERIFY(refusal.details.size() <= 2001);
    }

    // The server here also lists persistence; the test checks that the two warnings become a
    // single notification, replaced in place.
    void warningsReachTheServer()
    {
        auto server = notificationServer(QStringLiteral("body actions persistence"));
        QVERIFY(server.start());
        DesktopNotifier notifier;
        QSignalSpy shown(&notifier, &DesktopNotifier::shown);
        QSignalSpy unavailable(&notifier, &DesktopNotifier::unavailable);

        notifier.show(content(Warning::FiveMinutes));
        // The first Notify answer carries the server's id, which must be non-zero; hasActions is
        // already true by then, so the capabilities were read before the warning was shown.
        QVERIFY(shown.wait(5000));
        const uint firstId = shown.takeFirst().at(0).toUInt();
        QVERIFY(firstId != 0);
        QVERIFY(notifier.hasActions());

        // The second warning replaces the first one: shown reports the same id, and no unavailable
        // report is made.
        notifier.show(content(Warning::OneMinute));
        QVERIFY(shown.wait(5000));
        QCOMPARE(shown.takeFirst().at(0).toUInt(), firstId);
        QCOMPARE(unavailable.count(), 0);

        // The mock records each Notify call with its arguments: 1 is the id to replace, 2 the
        // icon, 3 the summary, 4 the body, 5 the actions and 6 the hints.
        const QList<QVariantList> calls = server.calls(QStringLiteral("Notify"));
        QCOMPARE(calls.size(), 2);
        // The actions list alternates a key and its label; the keys are what come back in
        // ActionInvoked.
        const QStringList actions { QStringLiteral("postpone"), QStringLiteral("推迟10分钟"),
            QStringLiteral("cancel"), QStringLiteral("取消关机") };
        // The icon and the launcher under the names the package installs them by.
        for (const QVariantList& call : calls) {
            QCOMPARE(call.value(2).toString(), QStringLiteral("com.zorvat.zrv_shutdown"));
            QCOMPARE(hintsOf(call).value(QStringLiteral("desktop-entry")).toString(),
                QStringLiteral("com.zorvat.zrv_shutdown"));
        }
        QCOMPARE(calls[0].value(3).toString(), QStringLiteral("Zorvat定时关机"));
        // Zero as the id to replace asks the server for a new notification.
        QCOMPARE(calls[0].value(1).toUInt(), 0u);
        QCOMPARE(calls[0].value(5).toStringList(), actions);
        // In the notification spec, urgency 1 is normal and 2 is critical; the one-minute call is
        // checked for 2 further down.
        QCOMPARE(hintsOf(calls[0]).value(QStringLiteral("urgency")).toInt(), 1);
        QVERIFY(calls[0].value(4).toString().contains(QStringLiteral("5 分钟")));
        // The last minute takes the place of the five-minute warning, and is critical.
        QCOMPARE(calls[1].value(1).toUInt(), firstId);
        QCOMPARE(calls[1].value(5).toStringList(), actions);
        QCOMPARE(hintsOf(calls[1]).value(QStringLiteral("urgency")).toInt(), 2);
        QVERIFY(calls[1].value(4).toString().contains(QStringLiteral("1 分钟")));
        // At least one GetCapabilities call: the notifier has to know about actions before it can
        // offer buttons.
        QVERIFY(server.calls(QStringLiteral("GetCapabilities")).size() >= 1);
    }

    // What the notifications name as icon and desktop entry is what the package installs.
    void theNotificationsNameTheInstalledLauncher()
    {
        // The launcher is read from the source tree, and its Icon line must match the AppId
        // exactly, because the lines are split and compared whole.
        QFile launcher(QStringLiteral(ZRV_SOURCE_DIR "/data/%1.desktop").arg(zrv::AppId));
        QVERIFY2(launcher.open(QIODevice::ReadOnly), qPrintable(launcher.fileName()));
        const QStringList lines = QString::fromUtf8(launcher.readAll()).split(QLatin1Char('\n'));
        QVERIFY(lines.contains(QStringLiteral("Icon=") + zrv::AppId));
        QFile packaging(QStringLiteral(ZRV_SOURCE_DIR "/cmake/Packaging.cmake"));
        QVERIFY(packaging.open(QIODevice::ReadOnly));
        // Packaging.cmake must set ZRV_APP_ID to the same id, so that what the notifications name
        // matches what is installed.
        QVERIFY(packaging.readAll().contains("set(ZRV_APP_ID " + QByteArray(zrv::AppId.data()) + ')'));
    }

    // Presses arrive as ActionInvoked signals from the server, and a signal for an id that is not
    // the current warning's must be ignored.
    void actionsComeBackForOurWarningsOnly()
    {
        auto server = notificationServer(QStringLiteral("body actions"));
        QVERIFY(server.start());
        DesktopNotifier notifier;
        QSignalSpy shown(&notifier, &DesktopNotifier::shown);
        QSignalSpy postpone(&notifier, &DesktopNotifier::postponeRequested);
        QSignalSpy cancel(&notifier, &DesktopNotifier::cancelRequested);
        notifier.show(content(Warning::OneMinute));
        QVERIFY(shown.wait(5000));
        const uint id = notifier.currentId();

        // The mock's EmitSignal is called and its reply is awaited, so the signal has gone out
        // before press returns, and the presses keep their order.
        const auto press = [&server](uint target, const QString& key) {
            const QDBusMessage reply = server.mockCall(QStringLiteral("EmitSignal"),
                { QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"),
                    QStringLiteral("us"), QVariantList { target, key } });
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        };
        // Another program's notification, then ours.
        press(id + 41, QStringLiteral("cancel"));
        // A cancel for someone else's id went out first. Because signals arrive in order, by the
        // time the postpone arrives that cancel has been handled, and the cancel count must still
        // be 0.
        press(id, QStringLiteral("postpone"));
        QVERIFY(postpone.wait(5000));
        QCOMPARE(cancel.count(), 0);
        press(id, QStringLiteral("cancel"));
        QVERIFY(cancel.wait(5000));
        QCOMPARE(cancel.count(), 1);
        QCOMPARE(postpone.count(), 1);

        // Closing sends CloseNotification with the current id and resets currentId to 0; the
        // server's call is asynchronous, so it is awaited with QTRY.
        notifier.close();
        QTRY_COMPARE_WITH_TIMEOUT(server.calls(QStringLiteral("CloseNotification")).size(), 1, 5000);
        QCOMPARE(server.calls(QStringLiteral("CloseNotification"))[0].value(0).toUInt(), id);
        QCOMPARE(notifier.currentId(), 0u);
    }

    // The server sends a press to every client of it, and may send it again and again: each warning of
    // ours postpones once, and only a key of ours means anything.
    void eachWarningPostponesOnce_data()
    {
        // A Python expression that is put straight into the mock's script as the pressed key.
        QTest::addColumn<QString>("key"); // python
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("postpones");
        QTest::newRow("推迟10分钟 pressed once") << "'postpone'" << 1 << 1;
        // 150 presses of the same key on one warning must still give a single postponement.
        QTest::newRow("推迟10分钟 pressed 150 times") << "'postpone'" << 150 << 1;
        // 'postpone' * 1,250,000 is 10,000,000 characters; it matches no key of ours, so it must
        // give no postponement.
        QTest::newRow("a key of 10 MB") << "'postpone' * 1_250_000" << 1 << 0;
    }

    void eachWarningPostponesOnce()
    {
        QFETCH(QString, key);
        QFETCH(int, times);
        QFETCH(int, postpones);
        auto server = notificationServer(QStringLiteral("body actions"));
        QVERIFY(server.start());
        // The presses, then "取消关机", all from the server in one go; what comes in order is read in order.
        const QString press = QStringLiteral(
            "self.EmitSignal('org.freedesktop.Notifications', 'ActionInvoked', 'us', [args[0], %1])");
        // The added Press method takes the warning id as args[0]. Its script loops times times
        // emitting the row's key, then emits one cancel; for example, with times = 2 the server
        // sends two presses and then the cancel.
        const QDBusMessage added = server.mockCall(QStringLiteral("AddMethod"),
            { TestInterface, QStringLiteral("Press"), QStringLiteral("u"), QString(),
                QStringLiteral("for _ in range(%1):\n    %2\n%3")
                    .arg(QString::number(times), press.arg(key), press.arg("'cancel'")) });
        QCOMPARE(added.type(), QDBusMessage::ReplyMessage);
        // Not waited for: the window thread is being watched meanwhile.
        const auto callServer
            = [](const QString& interface, const QString& method, const QVariantList& arguments) {
                  QDBusMessage call = QDBusMessage::createMethodCall(
                      NotificationService, NotificationPath, interface, method);
                  call.setArguments(arguments);
                  QDBusConnection::sessionBus().asyncCall(call);
              };
        // A bare mock EmitSignal sent without waiting; the order of these calls on the bus is
        // kept.
        const auto emitAction = [&](uint id, const QString& action) {
            callServer(QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"),
                { NotificationService, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                    QVariantList { id, action } });
        };

        DesktopNotifier notifier;
        QSignalSpy shown(&notifier, &DesktopNotifier::shown);
        QSignalSpy postpone(&notifier, &DesktopNotifier::postponeRequested);
        QSignalSpy cancel(&notifier, &DesktopNotifier::cancelRequested);
        notifier.show(content(Warning::FiveMinutes));
        QVERIFY(shown.wait(5000));
        const uint first = notifier.currentId();
        zrv::test::StallWatchdog watchdog;
        watchdog.start();
        // The watchdog is started before the flood is asked for, and the cancel that closes the
        // flood marks the point by which every earlier press has been handled.
        callServer(TestInterface, QStringLiteral("Press"), { first });
        QVERIFY(cancel.wait(10'000));
        QTest::qWait(200); // whatever is still to be freed
        const qint64 stall = watchdog.longestMs();
        qInfo("longest stall of the window thread: %lld ms", static_cast<long long>(stall));
        QCOMPARE(postpone.size(), postpones);
        // The bound is twice StallBoundMs, i.e. 100 ms, which allows for a machine busy with other
        // work.
        QVERIFY2(stall < 2 * StallBoundMs, qPrintable(QString::number(stall)));

        // Postponed, the warning goes; the next one offers "推迟10分钟" once again, and the old one no more.
        notifier.close();
        // A fresh warning after the close has to get a new id from the server; the old id no
        // longer counts.
        notifier.show(content(Warning::FiveMinutes));
        QVERIFY(shown.wait(5000));
        const uint second = notifier.currentId();
        QVERIFY(second != first);
        // The press on the old id must be ignored, and the two on the new id must count once, so
        // the total rises by exactly one.
        emitAction(first, QStringLiteral("postpone"));
        emitAction(second, QStringLiteral("postpone"));
        emitAction(second, QStringLiteral("postpone"));
        emitAction(second, QStringLiteral("cancel"));
        QVERIFY(cancel.wait(5000));
        QCOMPARE(postpone.size(), postpones + 1);
    }

    // The first warning is closed before the server has answered its Notify; the notifier must
    // neither report it as shown nor leave it on the screen.
    void closedWhileOnItsWay()
    {
        auto server = notificationServer(QStringLiteral("body actions"));
        QVERIFY(server.start());
        DesktopNotifier notifier;
        QSignalSpy shown(&notifier, &DesktopNotifier::shown);
        notifier.show(content(Warning::FiveMinutes));
        notifier.close(); // cancelled before the server answered
        // The server answers in order: once the next warning is shown, the first one has been settled.
        notifier.show(content(Warning::OneMinute));
        QVERIFY(shown.wait(5000));
        // Only the second warning reports shown; a cancelled warning never emits shown.
        QCOMPARE(shown.count(), 1);
        const QList<QVariantList> notified = server.calls(QStringLiteral("Notify"));
        // The number of closes must equal the number of Notify calls minus one: with two calls the
        // cancelled one is closed once, and if only one call reached the server, nothing is
        // closed.
        QVERIFY(!notified.isEmpty());
        QVERIFY(notified.last().value(4).toString().contains(QStringLiteral("1 分钟")));
        // Whatever of the cancelled warning reached the screen was taken off it again.
        QTRY_COMPARE_WITH_TIMEOUT(
            server.calls(QStringLiteral("CloseNotification")).size(), notified.size() - 1, 5000);
    }

    // Without the actions capability, the notifier must send no buttons and must put the way to
    // cancel into the body text.
    void withoutActionsTheTextSaysWhereToCancel()
    {
        auto server = notificationServer({}); // the template's default capabilities lack "actions"
        QVERIFY(server.start());
        DesktopNotifier notifier;
        QSignalSpy shown(&notifier, &DesktopNotifier::shown);
        notifier.show(content(Warning::FiveMinutes));
        QVERIFY(shown.wait(5000));
        QVERIFY(!notifier.hasActions());
        const QList<QVariantList> calls = server.calls(QStringLiteral("Notify"));
        QCOMPARE(calls.size(), 1);
        // The actions argument is empty, so the server draws no buttons.
        QVERIFY(calls[0].value(5).toStringList().isEmpty());
        const QString body = calls[0].value(4).toString();
        QVERIFY2(body.contains(QStringLiteral("托盘图标")) && body.contains(QStringLiteral("停  止")),
            qPrintable(body));
    }

    // The server announces body-markup, so the blocker's name and reason, which are written as
    // markup, must arrive escaped and show as plain text.
    void namesOfOthersStayTextWhereTheServerReadsMarkup()
    {
        auto server = notificationServer(QStringLiteral("body body-markup actions"));
        QVERIFY(server.start());
        DesktopNotifier notifier;
        QSignalSpy shown(&notifier, &DesktopNotifier::shown);
        zrv::PowerOutlook outlook;
        outlook.answered = true;
        outlook.canPowerOff = QStringLiteral("yes");
        outlook.blockers = { { QStringLiteral("shutdown"), QStringLiteral("<a href=\"x\">Evil</a>"),
            QStringLiteral("<b>"), QStringLiteral("block") } };
        notifier.show(content(Warning::OneMinute, outlook));
        QVERIFY(shown.wait(5000));
        const QString body = server.calls(QStringLiteral("Notify")).value(0).value(4).toString();
        QVERIFY2(
            body.contains(QLatin1String("&lt;a href=&quot;x&quot;&gt;Evil&lt;/a&gt;")), qPrintable(body));
        // No raw opening tag may survive anywhere in the body.
        QVERIFY2(!body.contains(QLatin1String("<a")), qPrintable(body));
    }

    // Two ways to have no server: a live session bus where nothing owns the name, or a connection
    // object that was never connected.
    void noServerIsReported_data()
    {
        QTest::addColumn<bool>("busConnected");
        QTest::newRow("a session bus without a server") << true;
        QTest::newRow("no session bus at all") << false;
    }

    void noServerIsReported()
    {
        QFETCH(bool, busConnected);
        // The notifier is given its connection from outside, which is what lets a test hand it the
        // unconnected one.
        DesktopNotifier notifier(busConnected ? QDBusConnection::sessionBus() : noBus());
        QSignalSpy unavailable(&notifier, &DesktopNotifier::unavailable);
        QSignalSpy shown(&notifier, &DesktopNotifier::shown);
        notifier.show(content(Warning::OneMinute));
        QVERIFY(unavailable.wait(5000));
        QCOMPARE(shown.count(), 0);
    }

    // freeze keeps the mock from answering, so the notifier has to give up on its own timeout and
    // report the server as unavailable.
    void aFrozenServerIsReportedWithinTheTimeout()
    {
        auto server = notificationServer(QStringLiteral("body actions"));
        QVERIFY(server.start());
        server.freeze();
        DesktopNotifier notifier;
        QSignalSpy unavailable(&notifier, &DesktopNotifier::unavailable);
        // The window thread must not wait for the server: measure its largest stall meanwhile.
        QElapsedTimer sinceTick;
        qint64 largestGap = 0;
        // A 10 ms timer measures the gap between its own timeouts; a large gap means the thread
        // was kept from its events.
        QTimer watchdog;
        watchdog.setInterval(10);
        connect(&watchdog, &QTimer::timeout, this,
            [&] { largestGap = std::max(largestGap, sinceTick.restart()); });
        sinceTick.start();
        watchdog.start();
        notifier.show(content(Warning::OneMinute));
        // The wait allows the notifier's own call timeout plus 5 s, so a notifier that gives up at
        // its timeout passes.
        QVERIFY(unavailable.wait(DesktopNotifier::CallTimeoutMs + 5000));
        watchdog.stop();
        // Resumed only after the measurement, before the server object goes out of scope.
        server.resume();
        // This check is looser than the hostile-answer bound: it only tells apart blocking on the
        // call from not blocking at all.
        QVERIFY2(largestGap < 1000, qPrintable(QString::number(largestGap)));
    }

    // Peers that answer with far more than any real one sends: the window thread must not notice, and
    // what reaches it is short.
    void hostileAnswersDoNotHoldUpTheWindow_data()
    {
        // Each row is an index into hostileAnswers(), named by that answer's name, so the test can
        // fetch the same entry again.
        QTest::addColumn<int>("answer");
        const QList<zrv::test::HostileAnswer> answers = zrv::test::hostileAnswers();
        for (int i = 0; i < answers.size(); ++i)
            QTest::newRow(answers[i].name) << i;
    }

    void hostileAnswersDoNotHoldUpTheWindow()
    {
        QFETCH(int, answer);
        const zrv::test::HostileAnswer hostile = zrv::test::hostileAnswers().at(answer);
        // meet starts the mock, runs the check or the warning, and reports both what reached the
        // notifier or check and the longest stall.
        const zrv::test::HostileOutcome outcome = zrv::test::meet(hostile);
        QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
        qInfo("longest stall of the window thread: %lld ms", static_cast<long long>(outcome.stallMs));
        if (hostile.peer == zrv::test::HostileAnswer::Logind) {
            // 3 for both ListInhibitors rows, which each send three locks, and the default 0 for
            // the CanPowerOff row.
            QCOMPARE(outcome.outlook.blockers.size(), hostile.blockers);
            // The mock sends 10,000,000 characters, but what reaches the outlook must be at most
            // 2000.
            QVERIFY(outcome.outlook.canPowerOff.size() <= LongestText);
            for (const zrv::Inhibitor& lock : outcome.outlook.blockers) {
                for (const QString& field : { lock.what, lock.who, lock.why, lock.mode })
                    QVERIFY(field.size() <= LongestText);
            }
        } else {
            QCOMPARE(outcome.shown, hostile.shown);
            // Every notification row puts actions among the first entries: either its
            // GetCapabilities answer lists it early, or the row's template lists "body actions".
            QVERIFY(outcome.hasActions); // among the first few of every such server's capabilities
            QVERIFY(outcome.unavailable.size() <= LongestText);
            // A million capabilities are sent, but the notifier may keep at most 64 of them.
            QVERIFY(outcome.capabilities.size() <= 64);
            for (const QString& capability : outcome.capabilities)
                QVERIFY(capability.size() <= LongestText);
        }
        // The same 100 ms bound as the flood of presses, applied to every hostile answer.
        QVERIFY2(outcome.stallMs < 2 * StallBoundMs, qPrintable(QString::number(outcome.stallMs)));
    }

    // Each row gives the CanPowerOff answer, whether a real inhibitor is taken, and whether the
    // outlook must report a problem.
    void lastMinuteCheck_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("withBlocker");
        QTest::addColumn<bool>("problem");
        QTest::newRow("yes, nothing in the way") << "yes" << false << false;
        QTest::newRow("a program blocks the shutdown") << "yes" << true << true;
        QTest::newRow("challenge") << "challenge" << false << true;
        QTest::newRow("na") << "na" << false << true;
    }

    // The mock logind replaces CanPowerOff with the row's answer; ListInhibitors is left as the
    // mock's own.
    void lastMinuteCheck()
    {
        QFETCH(QString, answer);
        QFETCH(bool, withBlocker);
        QFETCH(bool, problem);
        zrv::test::MockService logind(zrv::test::MockService::logind());
        QVERIFY(logind.start());
        QVERIFY(logind.addMethod(QStringLiteral("CanPowerOff"), QString(), QStringLiteral("s"),
            QStringLiteral("ret = '%1'").arg(answer)));
        QDBusUnixFileDescriptor lock;
        // The lock is taken through the mock's Inhibit, and the returned descriptor is kept in
        // scope until the check has finished.
        if (withBlocker) {
            QDBusMessage inhibit = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                QStringLiteral("Inhibit"));
            inhibit << QStringLiteral("shutdown:sleep") << QStringLiteral("GNOME Software")
                    << QStringLiteral("正在安装更新") << QStringLiteral("block");
            const QDBusMessage reply = QDBusConnection::systemBus().call(inhibit);
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
            lock = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
            QVERIFY(lock.isValid());
        }
        zrv::PowerCheck check(QDBusConnection::systemBus());
        QSignalSpy finished(&check, &zrv::PowerCheck::finished);
        check.start();
        QVERIFY(finished.wait(5000));
        // finished carries the PowerOutlook as its first argument; the type has to be registered
        // for QVariant, since it is read back with value<>().
        const auto outlook = finished.takeFirst().at(0).value<zrv::PowerOutlook>();
        QVERIFY(outlook.answered);
        QCOMPARE(outlook.canPowerOff, answer);
        QCOMPARE(outlook.hasProblem(), problem);
        // Exactly the one lock taken here, and none at all without it.
        QCOMPARE(outlook.blockers.size(), withBlocker ? 1 : 0);
        if (withBlocker) {
            QCOMPARE(outlook.blockers[0].who, QStringLiteral("GNOME Software"));
            QCOMPARE(outlook.blockers[0].why, QStringLiteral("正在安装更新"));
        }
    }

    // CanPowerOff answers challenge, so the last-minute warning must carry a password note that
    // came from the live check.
    void warningsDrivenByTheTick()
    {
        auto server = notificationServer(QStringLiteral("body actions"));
        QVERIFY(server.start());
        zrv::test::MockService logind(zrv::test::MockService::logind());
        QVERIFY(logind.start());
        QVERIFY(logind.addMethod(QStringLiteral("CanPowerOff"), QString(), QStringLiteral("s"),
            QStringLiteral("ret = 'challenge'")));
        CoreOnFakeClock core;
        zrv::ShutdownWarnings warnings(QDBusConnection::sessionBus());
        zrv::PowerCheck check(QDBusConnection::systemBus());
        // The core is given the warnings and the check; the third service is left null here.
        core.core.setServices(&warnings, &check, nullptr);
        QSignalSpy sent(&warnings, &zrv::ShutdownWarnings::warningSent);
        const qint64 T = 100 * Minute;
        const auto notifyCount = [&server] { return server.calls(QStringLiteral("Notify")).size(); };

        core.armAt(T - 10 * Minute, T);
        // One second before the five-minute mark nothing is sent.
        core.tick(T - 5 * Minute - 1000);
        QCOMPARE(sent.count(), 0);
        // The five-minute warning is counted by the tick itself, while its Notify reaches the
        // server asynchronously, hence the QTRY that follows.
        core.tick(T - 5 * Minute);
        QCOMPARE(sent.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(notifyCount(), 1, 5000);
        core.tick(T - 4 * Minute);
        core.tick(T - Minute - 1000);
        QCOMPARE(sent.count(), 1);
        // The last minute: logind is asked first, and its answer is in the warning.
        core.tick(T - Minute);
        QVERIFY(sent.wait(5000));
        QTRY_COMPARE_WITH_TIMEOUT(notifyCount(), 2, 5000);
        const QVariantList last = server.calls(QStringLiteral("Notify")).at(1);
        QVERIFY2(
            last.value(4).toString().contains(QStringLiteral("密码")), qPrintable(last.value(4).toString()));
        // T is 100 minutes into the day, so the target reads 01:40:00.
        QVERIFY(last.value(4).toString().contains(QStringLiteral("01:40:00")));
        QCOMPARE(hintsOf(last).value(QStringLiteral("urgency")).toInt(), 2);
        QVERIFY(logind.calls(QStringLiteral("CanPowerOff")).size() >= 1);
        QVERIFY(logind.calls(QStringLiteral("ListInhibitors")).size() >= 1);

        QTRY_VERIFY_WITH_TIMEOUT(warnings.notifier().currentId() != 0, 5000);
        const uint id = warnings.notifier().currentId();
        // Pressed at T - 50 s: the target moves ten minutes on, to 01:50:00.
        core.clock.setLocalMs(core.at(T - 50'000));
        server.mockCall(QStringLiteral("EmitSignal"),
            { QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"),
                QStringLiteral("us"), QVariantList { id, QStringLiteral("postpone") } });
        // The press reaches the core through the queued call, so the count is awaited.
        QTRY_COMPARE_WITH_TIMEOUT(core.listener.postpones, 1, 5000);
        QCOMPARE(core.core.targetTimeOfDayMs(), T + 10 * Minute);
        // Postponed: the warning goes away, and both come again before the new target.
        QTRY_COMPARE_WITH_TIMEOUT(server.calls(QStringLiteral("CloseNotification")).size(), 1, 5000);
        // At the old target the new one is still ten minutes away, so the count stays at 2.
        core.tick(T);
        QCOMPARE(sent.count(), 2);
        core.tick(T + 5 * Minute);
        // Five minutes before the new target, the five-minute warning comes again.
        QCOMPARE(sent.count(), 3);
        QCOMPARE(sent.last().at(0).value<Warning>(), Warning::FiveMinutes);
        // cancel must return true, and after it the one-minute moment at T + 9 min sends nothing.
        QVERIFY(core.core.cancel());
        core.tick(T + 9 * Minute);
        QCOMPARE(sent.count(), 3);
        // Every warning was shown by the server, so attention was never asked for.
        QCOMPARE(core.listener.attention, 0);
    }

    // No notification server and no mock logind are started here; the warnings are still counted
    // as sent.
    void withoutServerTheLastMinuteAsksForAttention()
    {
        CoreOnFakeClock core;
        zrv::ShutdownWarnings warnings(QDBusConnection::sessionBus());
        zrv::PowerCheck check(QDBusConnection::systemBus());
        core.core.setServices(&warnings, &check, nullptr);
        QSignalSpy sent(&warnings, &zrv::ShutdownWarnings::warningSent);
        const qint64 T = 100 * Minute;
        core.armAt(T - 10 * Minute, T);
        // The five-minute warning is sent but, with nothing to show it, attention is not asked
        // for.
        core.tick(T - 5 * Minute);
        QCOMPARE(sent.count(), 1);
        // Only the last minute is worth raising the window for.
        core.tick(T - Minute);
        // Up to 10 s is allowed, which covers the last-minute check and the notifier giving up
        // before the core asks for attention.
        QTRY_COMPARE_WITH_TIMEOUT(core.listener.attention, 1, 10'000);
        QCOMPARE(core.listener.attention, 1);
        // The last-minute warning still counts as sent even though nothing showed it.
        QCOMPARE(sent.count(), 2);
    }

    // The window hands the system bus over a moment after it starts, and a machine may have none.
    void lastMinuteCheckWithoutTheBus_data()
    {
        // Whether a bus is handed over after the check started, whether that bus is connected, and
        // whether the outlook must be answered.
        QTest::addColumn<bool>("busComes");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("answered");
        QTest::newRow("the bus comes after the check started") << true << true << true;
        QTest::newRow("the bus does not come") << false << false << false;
        QTest::newRow("a bus that is not connected") << true << false << false;
    }

    void lastMinuteCheckWithoutTheBus()
    {
        QFETCH(bool, busComes);
        QFETCH(bool, connected);
        QFETCH(bool, answered);
        zrv::test::MockService logind(zrv::test::MockService::logind());
        QVERIFY(logind.start());
        QVERIFY(logind.addMethod(
            QStringLiteral("CanPowerOff"), QString(), QStringLiteral("s"), QStringLiteral("ret = 'yes'")));
        // The check is started with no bus at all; it must wait for one or give up, and emit
        // finished just once either way.
        zrv::PowerCheck check(std::nullopt);
        QSignalSpy finished(&check, &zrv::PowerCheck::finished);
        check.start();
        if (busComes)
            QTimer::singleShot(
                100, &check, [&] { check.setBus(connected ? QDBusConnection::systemBus() : noBus()); });
        // The wait allows the check's call timeout plus 5 s, for the rows where no answer ever
        // comes.
        QVERIFY(finished.wait(zrv::PowerCheck::CallTimeoutMs + 5000));
        const auto outlook = finished.takeFirst().at(0).value<zrv::PowerOutlook>();
        QCOMPARE(outlook.answered, answered);
        QCOMPARE(outlook.canPowerOff, answered ? QStringLiteral("yes") : QString());
        // After the one emission has been taken, none is left: a bus arriving late must not bring
        // a second result.
        QCOMPARE(finished.count(), 0);
    }

    // No mock logind is started in this function, so the check finds nothing to ask.
    void lastMinuteCheckWithoutLogindIsQuiet()
    {
        zrv::PowerCheck check(QDBusConnection::systemBus());
        QSignalSpy finished(&check, &zrv::PowerCheck::finished);
        check.start();
        QVERIFY(finished.wait(5000));
        const auto outlook = finished.takeFirst().at(0).value<zrv::PowerOutlook>();
        QVERIFY(!outlook.answered);
        // No answer is not treated as a problem, so no note is raised for it.
        QVERIFY(!outlook.hasProblem());
    }
};

// A QCoreApplication without a GUI is enough; its event loop runs the queued core calls, D-Bus
// replies and spies.
QTEST_GUILESS_MAIN(NotifyTest)
#include "tst_notify.moc"
