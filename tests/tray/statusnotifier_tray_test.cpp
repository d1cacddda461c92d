// SPDX-License-Identifier: GPL-3.0-or-later
// The tray on a StatusNotifierItem desktop (KDE Plasma, GNOME with AppIndicator, most current panels): a
// fake watcher stands in for the panel, and the test plays the panel's host over its own bus connection.
#include "TrayTest.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

using namespace zrv::test;

namespace {

// Also used as the interface name in the property Get below: the watcher's interface has the same
// name as its service.
const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");
// The program's own menu texts, as it puts them into the exported menu. Entries are found by
// comparing labels with these, so they must match exactly.
const QString Restore = QStringLiteral("还原主窗口");
const QString Exit = QStringLiteral("退出程序");
const QString Postpone = QStringLiteral("推迟10分钟");
const QString Cancel = QStringLiteral("取消关机");

// The dbusmenu id is what an Event call names; the label is only for finding the entry.
struct MenuEntry
{
    int id = 0;
    QString label;
};

} // namespace

// QtTest runs the private slots in the order they are declared, and they share one window and
// m_item. iconHiddenUntilFirstMinimize must come before any send-away, and sendsToTray must come
// before every slot that uses m_item. minimizesWhileNoPanelIsThere stops the watcher, and
// registersAgainWhenThePanelReturns starts it again.
class TestStatusNotifierTray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void iconHiddenUntilFirstMinimize();
    void sendsToTray_data();
    void sendsToTray();
    void itemAsThePanelSeesIt();
    void itemSaysWhatIsArmed();
    void restores_data();
    void restores();
    void contextMenuLeavesWindowInTray();
    void activationWhileShownChangesNothing();
    void minimizesWhileNoPanelIsThere();
    void registersAgainWhenThePanelReturns();
    // Last: the end of the session ends this test program's window too.
    void sessionEndClosesWindow();

private:
    QStringList registeredItems() const;
    QDBusMessage callItem(const QString& path, const QString& interface, const QString& method,
                          const QVariantList& arguments);
    QList<MenuEntry> menuEntries();
    QStringList menuLabels();
    QVariantMap itemProperties();
    // The tooltip's title and text, as a panel shows them.
    QString toolTip();
    // In the tray means all three: hidden with the focus gone, the icon marked visible, and the
    // item listed by the watcher.
    bool inTray() const;
    // Activation is part of it, so a restore that leaves the window in the background does not
    // count.
    bool restored() const;

    // The watcher runs as a child process; Panel's destructor stops it when the test object goes.
    Panel m_watcher { QStringLiteral("/usr/bin/python3"),
                      { QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("-t"),
                        QStringLiteral(ZRV_WATCHER_TEMPLATE) } };
    std::unique_ptr<MainWindow> m_window;
    // Empty until sendsToTray has run; each slot that addresses the item checks it first.
    QString m_item; // the bus name that our icon registered under
};

void TestStatusNotifierTray::initTestCase()
{
    // The interface is null when the test has no session bus at all.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    QVERIFY2(bus, "no session bus: run the test through run_in_session.sh");
    QVERIFY(m_watcher.start());
    // The watcher must own its name before the window exists; the window then starts out shown
    // normally, as each slot expects.
    QTRY_VERIFY(bus->isServiceRegistered(WatcherService));
    m_window = std::make_unique<MainWindow>();
    QVERIFY(showNormally(m_window->window.get()));
}

QStringList TestStatusNotifierTray::registeredItems() const
{
    QDBusMessage get = QDBusMessage::createMethodCall(WatcherService, WatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << WatcherService << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
    // On an error this returns a one-entry list holding the error text, so that a comparison fails
    // and shows why, rather than reading arguments that are not there.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return { QStringLiteral("<no watcher: %1>").arg(reply.errorMessage()) };
    // The value comes wrapped in a D-Bus variant; it is unwrapped before being cast to a string
    // list.
    return qdbus_cast<QStringList>(reply.arguments().at(0).value<QDBusVariant>().variant());
}

// Calls the item the way a panel does: from a connection of its own, and without blocking, since the item
// answers from this very thread.
QDBusMessage TestStatusNotifierTray::callItem(const QString& path, const QString& interface, const QString& method,
                                              const QVariantList& arguments)
{
    // QDBusConnection reuses an open connection of the same name, so every call after the first
    // goes out over the same "panel" connection.
    QDBusConnection host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("panel"));
    QDBusMessage call = QDBusMessage::createMethodCall(m_item, path, interface, method);
    call.setArguments(arguments);
    QDBusPendingCall pending = host.asyncCall(call);
    // qWaitFor keeps this thread's event loop running for up to 5 s, which lets the item answer. A
    // timeout becomes an error message named test.Timeout, so callers only have to check the reply
    // type.
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }))
        return QDBusMessage::createError(QStringLiteral("test.Timeout"), method + QStringLiteral(" got no answer"));
    return pending.reply();
}

QList<MenuEntry> TestStatusNotifierTray::menuEntries()
{
    // Parent 0 with depth -1 and no property names asks for the whole tree with all properties.
    // The reply is (revision, layout), hence the check for exactly two arguments.
    const QDBusMessage reply = callItem(QStringLiteral("/MenuBar"), MenuInterface, QStringLiteral("GetLayout"),
                                        { 0, -1, QStringList() });
    QList<MenuEntry> entries;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        qWarning() << "GetLayout failed:" << reply.errorMessage();
        return entries;
    }
    // (id, properties, children): the children are the menu's entries in their order.
    const QDBusArgument root = reply.arguments().at(1).value<QDBusArgument>();
    int rootId = 0;
    QVariantMap rootProperties;
    root.beginStructure();
    root >> rootId >> rootProperties;
    root.beginArray();
    while (!root.atEnd()) {
        QDBusVariant child;
        root >> child;
        const QDBusArgument entry = child.variant().value<QDBusArgument>();
        MenuEntry found;
        QVariantMap properties;
        entry.beginStructure();
        entry >> found.id >> properties;
        found.label = properties.value(QStringLiteral("label")).toString();
        // A hidden entry stays in the layout, marked; the panel leaves it out.
        if (properties.value(QStringLiteral("visible"), true).toBool())
            entries.append(found);
    }
    return entries;
}

QStringList TestStatusNotifierTray::menuLabels()
{
    QStringList labels;
    for (const MenuEntry& entry : menuEntries())
        labels << entry.label;
    return labels;
}

// Returns an empty map on an error, after a warning.
QVariantMap TestStatusNotifierTray::itemProperties()
{
    const QDBusMessage reply = callItem(QStringLiteral("/StatusNotifierItem"),
                                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"),
                                        { ItemInterface });
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning() << "GetAll failed:" << reply.errorMessage();
        return {};
    }
    return qdbus_cast<QVariantMap>(reply.arguments().at(0));
}

// For the idle tooltip, a title of 空闲 with empty text gives "空闲|".
QString TestStatusNotifierTray::toolTip()
{
    // (icon name, images, title, text)
    const QDBusArgument toolTip = itemProperties().value(QStringLiteral("ToolTip")).value<QDBusArgument>();
    QString toolTipIcon, title, text;
    toolTip.beginStructure();
    toolTip >> toolTipIcon;
    // The icon images must be read past, one structure at a time, before the title and text can be
    // reached.
    toolTip.beginArray();
    while (!toolTip.atEnd()) {
        toolTip.beginStructure();
        int width = 0, height = 0;
        QByteArray pixels;
        toolTip >> width >> height >> pixels;
        toolTip.endStructure();
    }
    toolTip.endArray();
    toolTip >> title >> text;
    return QStringList({ title, text }).join(u'|');
}

bool TestStatusNotifierTray::inTray() const
{
    TMainFrm* window = m_window->window.get();
    return hiddenAndUnfocused(window) && zrv::test::part<TCoolTrayIcon>(window, "cltrycn1")->IconVisible() && registeredItems().contains(m_item);
}

bool TestStatusNotifierTray::restored() const
{
    TMainFrm* window = m_window->window.get();
    return window->isVisible() && !window->isMinimized() && window->isActiveWindow();
}

// Only holds here, before the first send-away: once the icon has been shown it stays, so later
// checks would find it.
void TestStatusNotifierTray::iconHiddenUntilFirstMinimize()
{
    QVERIFY(!m_window->tray()->IconVisible());
    QCOMPARE(registeredItems(), QStringList());
}

void TestStatusNotifierTray::sendsToTray_data()
{
    addSendAwayRows();
}

// Both data rows overwrite m_item; each expects exactly one registered item.
void TestStatusNotifierTray::sendsToTray()
{
    QFETCH(SendAway, how);
    TMainFrm* window = m_window->window.get();
    QVERIFY(showNormally(window));

    sendAway(window, how);

    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(mapState(window->winId()), QStringLiteral("IsUnMapped"));
    QVERIFY(zrv::test::part<TCoolTrayIcon>(window, "cltrycn1")->IconVisible());
    QTRY_COMPARE(registeredItems().size(), 1);
    m_item = registeredItems().constFirst();
}

void TestStatusNotifierTray::itemAsThePanelSeesIt()
{
    QVERIFY(!m_item.isEmpty());
    const QDBusMessage reply = callItem(QStringLiteral("/StatusNotifierItem"),
                                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"),
                                        { ItemInterface });
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    const QVariantMap item = qdbus_cast<QVariantMap>(reply.arguments().at(0));
    QCOMPARE(item.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));

    // The program's image.
    const QDBusArgument image = item.value(QStringLiteral("IconPixmap")).value<QDBusArgument>();
    image.beginArray();
    // An empty IconPixmap array means the panel would have nothing to draw.
    QVERIFY2(!image.atEnd(), "the item carries no image");

    // Idle: the tooltip says so, and the menu offers only the window and the exit.
    QCOMPARE(toolTip(), QStringLiteral("空闲|"));
    QCOMPARE(menuLabels(), QStringList({ Restore, Exit }));
}

void TestStatusNotifierTray::itemSaysWhatIsArmed()
{
    QVERIFY(!m_item.isEmpty());
    TMainFrm* window = m_window->window.get();
    // 21:00:00 with a target of 23:00:00 leaves 2:0:0; the fields are not zero-padded.
    m_window->clock.setTimeOfDay(21, 0, 0);
    QVERIFY(window->armAt(QTime(23, 0, 0)).armed());

    QTRY_COMPARE(toolTip(), QStringLiteral("将在 23:00:00 关机，还剩 2:0:0|"));
    QCOMPARE(menuLabels(), QStringList({ Postpone, Cancel, Restore, Exit }));

    // The display's next second shows in the tooltip too.
    m_window->clock.advance(1000);
    // After one more second the remainder shows as 1:59:59.
    QTRY_COMPARE(toolTip(), QStringLiteral("将在 23:00:00 关机，还剩 1:59:59|"));

    int postpone = -1;
    for (const MenuEntry& entry : menuEntries()) {
        if (entry.label == Postpone)
            postpone = entry.id;
    }
    QVERIFY(postpone >= 0);
    // dbusmenu Event takes the id, the event type, a data variant and a timestamp.
    const QDBusMessage reply = callItem(QStringLiteral("/MenuBar"), MenuInterface, QStringLiteral("Event"),
                                        { postpone, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u });
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(window->core().targetTimeOfDayMs(), zrv::test::msOfDay(23, 10, 0));
    // Postponing moves the target to 23:10:00; from 21:00:01 that leaves 2:9:59.
    QTRY_COMPARE(toolTip(), QStringLiteral("将在 23:10:00 关机，还剩 2:9:59|"));

    int cancel = -1;
    for (const MenuEntry& entry : menuEntries()) {
        if (entry.label == Cancel)
            cancel = entry.id;
    }
    QVERIFY(cancel >= 0);
    const QDBusMessage cancelled = callItem(QStringLiteral("/MenuBar"), MenuInterface, QStringLiteral("Event"),
                                            { cancel, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u });
    QCOMPARE(cancelled.type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(window->core().state(), zrv::ShutdownCore::State::Idle);
    QTRY_COMPARE(toolTip(), QStringLiteral("空闲|"));
    QCOMPARE(menuLabels(), QStringList({ Restore, Exit }));
    // Arming, postponing and cancelling from the menu never reached the recording power-off.
    QCOMPARE(m_window->power.count("requestPowerOff"), 0);
}

void TestStatusNotifierTray::restores_data()
{
    // Each row restores the window once; the test sends it to the tray again before doing so.
    QTest::addColumn<QString>("menuEntry"); // empty: the panel activates the icon

    QTest::newRow("panel activates the icon") << QString();
    QTest::newRow("menu 还原主窗口") << Restore;
}

void TestStatusNotifierTray::restores()
{
    QFETCH(QString, menuEntry);
    TMainFrm* window = m_window->window.get();
    QVERIFY(showNormally(window));
    window->close();
    QTRY_VERIFY(inTray());

    QDBusMessage reply;
    if (menuEntry.isEmpty()) {
        // Activate takes the screen coordinates of the click, which the check here does not depend
        // on.
        reply = callItem(QStringLiteral("/StatusNotifierItem"), ItemInterface, QStringLiteral("Activate"), { 10, 10 });
    } else {
        int id = -1;
        for (const MenuEntry& entry : menuEntries()) {
            if (entry.label == menuEntry)
                id = entry.id;
        }
        QVERIFY2(id >= 0, qPrintable(menuEntry + QStringLiteral(" is not in the menu")));
        reply = callItem(QStringLiteral("/MenuBar"), MenuInterface, QStringLiteral("Event"),
                         { id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u });
    }
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);

    // QTRY_VERIFY keeps the event loop running, so the activation reaches the window before the
    // check gives up.
    QTRY_VERIFY(restored());
    QCOMPARE(mapState(window->winId()), QStringLiteral("IsViewable"));
    // The icon stays once it has been shown.
    QVERIFY(zrv::test::part<TCoolTrayIcon>(window, "cltrycn1")->IconVisible());
    QVERIFY(registeredItems().contains(m_item));
}

void TestStatusNotifierTray::contextMenuLeavesWindowInTray()
{
    TMainFrm* window = m_window->window.get();
    QVERIFY(showNormally(window));
    window->close();
    QTRY_VERIFY(inTray());

    // The answer comes after the item has handled the call, so there is nothing left to wait for.
    const QDBusMessage reply
        = callItem(QStringLiteral("/StatusNotifierItem"), ItemInterface, QStringLiteral("ContextMenu"), { 10, 10 });
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // Delivers anything the handler posted, so that a show it had posted would already have made
    // the window visible.
    QCoreApplication::sendPostedEvents();
    QVERIFY(!window->isVisible());
}

void TestStatusNotifierTray::activationWhileShownChangesNothing()
{
    TMainFrm* window = m_window->window.get();
    QVERIFY(showNormally(window));
    const QRect geometry = window->geometry();
    // Another window is made active first: if the activation were taken as a restore, this one
    // would lose activation, or the main window's state or geometry would change.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));

    const QDBusMessage reply
        = callItem(QStringLiteral("/StatusNotifierItem"), ItemInterface, QStringLiteral("Activate"), { 10, 10 });
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // Let a wrong activation reach the X server and come back, should there be one.
    QTest::qWait(300);

    QVERIFY(other.isActiveWindow());
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowState(), Qt::WindowNoState);
    QCOMPARE(window->geometry(), geometry);
}

void TestStatusNotifierTray::minimizesWhileNoPanelIsThere()
{
    TMainFrm* window = m_window->window.get();
    QVERIFY(showNormally(window));
    m_watcher.stop();
    // The close that follows must find no watcher, not one that is still on its way out.
    QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(WatcherService));

    window->close();

    QVERIFY(window->isMinimized());
    // Lets whatever the window does on minimizing happen before it is checked.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY2(window->isVisible(), "hidden without a panel to bring it back");
    QCOMPARE(mapState(window->winId()), QStringLiteral("IsViewable"));
}

void TestStatusNotifierTray::registersAgainWhenThePanelReturns()
{
    QVERIFY(!m_item.isEmpty());
    QVERIFY(m_watcher.start());
    // Once the watcher is back, the item registers again under the same bus name without the test
    // doing anything, and it is the only one.
    QTRY_COMPARE(registeredItems(), QStringList { m_item });

    TMainFrm* window = m_window->window.get();
    QVERIFY(showNormally(window));
    window->close();
    QTRY_VERIFY(inTray());
    const QDBusMessage reply
        = callItem(QStringLiteral("/StatusNotifierItem"), ItemInterface, QStringLiteral("Activate"), { 10, 10 });
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY(restored());
}

void TestStatusNotifierTray::sessionEndClosesWindow()
{
    TMainFrm* window = m_window->window.get();
    QVERIFY(showNormally(window));

    // After this slot the window stays closed, which is why it runs last.
    QVERIFY2(endSession(), "the program refused the end of the session");
    QVERIFY(closedAndUnmapped(window));
}

ZRV_TRAY_TEST_MAIN(TestStatusNotifierTray)
#include "statusnotifier_tray_test.moc"
