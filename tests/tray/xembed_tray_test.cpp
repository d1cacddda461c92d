// SPDX-License-Identifier: GPL-3.0-or-later
// The tray on an XEmbed panel (trayer, as older desktops have): the icon is a real X window in the panel,
// and the mouse reaches it through the X server.
#include "TrayTest.h"

#include <QMenu>
#include <QSignalSpy>
#include <QStyleHints>

using namespace zrv::test;

// The slots run in declaration order and share one trayer process and one main window made in
// initTestCase, so iconHiddenUntilFirstMinimize must come before anything sends the window away,
// and each later slot starts from whatever state the previous one left.
class TestXEmbedTray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void iconHiddenUntilFirstMinimize();
    void sendsToTray_data();
    void sendsToTray();
    void singleClickDoesNothing();
    void doubleClickRestores();
    void menuRestores();
    void iconReturnsWhenTrayRestarts();
    void saysWhatIsArmed();

private:
    bool restored() const;
    void putInTray();

    Panel m_tray { QStringLiteral("trayer"), trayerArguments() };
    std::unique_ptr<MainWindow> m_window;
};

void TestXEmbedTray::initTestCase()
{
    QVERIFY(m_tray.start());
    QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    m_window = std::make_unique<MainWindow>();
    QVERIFY(showNormally(m_window->window.get()));
}

// Visible, not minimized and holding focus; the X map state is not part of this check, so
// doubleClickRestores reads it separately.
bool TestXEmbedTray::restored() const
{
    TMainFrm* window = m_window->window.get();
    return window->isVisible() && !window->isMinimized() && window->isActiveWindow();
}

// The window is shown first so close() always starts from a shown window, whatever the previous
// slot left; the wait for iconSettled comes last so that clicks aimed at the icon's geometry only
// happen after it reports true.
void TestXEmbedTray::putInTray()
{
    TMainFrm* window = m_window->window.get();
    QVERIFY(showNormally(window));
    window->close();
    QTRY_VERIFY(hiddenAndUnfocused(window));
    QTRY_VERIFY(m_window->iconSettled());
}

void TestXEmbedTray::iconHiddenUntilFirstMinimize()
{
    // Only shown so far, never sent away, so the tray object keeps its icon hidden and there is no
    // QSystemTrayIcon yet.
    QVERIFY(!m_window->tray()->IconVisible());
    QCOMPARE(m_window->icon(), nullptr);
}

void TestXEmbedTray::sendsToTray_data()
{
    addSendAwayRows();
}

void TestXEmbedTray::sendsToTray()
{
    QFETCH(SendAway, how);
    TMainFrm* window = m_window->window.get();
    QVERIFY(showNormally(window));

    sendAway(window, how);

    QTRY_VERIFY(!window->isVisible());
    // Compared at once, not retried: by the time Qt reports the window hidden, X must already have
    // it unmapped.
    QCOMPARE(mapState(window->winId()), QStringLiteral("IsUnMapped"));
    QTRY_VERIFY(m_window->iconDocked());
}

void TestXEmbedTray::singleClickDoesNothing()
{
    putInTray();
    QSignalSpy activations(m_window->icon(), &QSystemTrayIcon::activated);

    QVERIFY(click(m_window->icon()->geometry().center(), 1));

    // The click still reaches the icon as exactly one Trigger activation, yet the window stays
    // hidden: restoring is left to the double click.
    QTRY_COMPARE(activations.size(), 1);
    QCOMPARE(activations.at(0).at(0).value<QSystemTrayIcon::ActivationReason>(), QSystemTrayIcon::Trigger);
    QVERIFY(!(*m_window)->isVisible());
    // Keep the next test's clicks from making a double click with this one.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
}

void TestXEmbedTray::doubleClickRestores()
{
    putInTray();

    QVERIFY(click(m_window->icon()->geometry().center(), 1, 2));

    QTRY_VERIFY(restored());
    QCOMPARE(mapState((*m_window)->winId()), QStringLiteral("IsViewable"));
    // The icon stays docked after the restore, so it is still in the tray while the window is up.
    QVERIFY(m_window->iconDocked());
}

void TestXEmbedTray::menuRestores()
{
    putInTray();
    QMenu* menu = zrv::test::part<QMenu>(m_window->window.get(), "pm1");
    auto* restore = zrv::test::part<QAction>(m_window->window.get(), "N1");
    auto* quit = zrv::test::part<QAction>(m_window->window.get(), "N2");
    const QPoint iconCentre = m_window->icon()->geometry().center();

    // Button 3 is the right button under X, which opens the icon's context menu.
    QVERIFY(click(iconCentre, 3));
    QTRY_VERIFY(menu->isVisible());
    // At the cursor: a corner of the menu lies there, whichever way the screen's edge turns it.
    QVERIFY2(menu->geometry().adjusted(-2, -2, 2, 2).contains(iconCentre), "the menu does not open at the cursor");
    QList<QAction*> shown;
    for (QAction* action : menu->actions()) {
        if (action->isVisible())
            shown << action;
    }
    // With nothing armed, only restore and quit are visible, in that order; hidden actions are
    // left out by the loop above.
    QCOMPARE(shown, QList<QAction*>({ restore, quit }));

    // actionGeometry is in the menu's own coordinates, and click takes a screen position, so it is
    // mapped to global first.
    QVERIFY(click(menu->mapToGlobal(menu->actionGeometry(restore).center()), 1));

    QTRY_VERIFY(restored());
    QVERIFY(!menu->isVisible());
}

void TestXEmbedTray::iconReturnsWhenTrayRestarts()
{
    putInTray();
    m_tray.stop();
    // An invalid geometry shows the icon has noticed the tray go away before the tray is started
    // again.
    QTRY_VERIFY(!m_window->icon()->geometry().isValid());

    QVERIFY(m_tray.start());
    QTRY_VERIFY(m_window->iconSettled());
    QVERIFY(click(m_window->icon()->geometry().center(), 1, 2));
    QTRY_VERIFY(restored());
}

void TestXEmbedTray::saysWhatIsArmed()
{
    putInTray();
    QSystemTrayIcon* icon = m_window->icon();
    QMenu* menu = zrv::test::part<QMenu>(m_window->window.get(), "pm1");
    auto shownLabels = [menu] {
        QStringList labels;
        for (QAction* action : menu->actions()) {
            if (action->isVisible())
                labels << action->text();
        }
        return labels;
    };
    QCOMPARE(icon->toolTip(), QStringLiteral("空闲"));

    // The clock at 22:30 and the arming at 23:00 leave 30 minutes, which the tooltip writes as
    // 0:30:0, with the seconds unpadded.
    m_window->clock.setTimeOfDay(22, 30, 0);
    QVERIFY((*m_window)->armAt(QTime(23, 0, 0)).armed());
    QTRY_COMPARE(icon->toolTip(), QStringLiteral("将在 23:00:00 关机，还剩 0:30:0"));
    // While armed, postpone and cancel appear above restore and quit.
    QCOMPARE(shownLabels(),
        QStringList({ QStringLiteral("推迟10分钟"), QStringLiteral("取消关机"), QStringLiteral("还原主窗口"),
            QStringLiteral("退出程序") }));

    QVERIFY((*m_window)->cancel());
    // Compared at once: cancelling resets the tooltip and the menu without any wait.
    QCOMPARE(icon->toolTip(), QStringLiteral("空闲"));
    QCOMPARE(shownLabels(), QStringList({ QStringLiteral("还原主窗口"), QStringLiteral("退出程序") }));
}

ZRV_TRAY_TEST_MAIN(TestXEmbedTray)
#include "xembed_tray_test.moc"
