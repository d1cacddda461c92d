// SPDX-License-Identifier: GPL-3.0-or-later
// The tray on an XEmbed panel (trayer) with a window manager (openbox) running: the window manager
// iconifies, withdraws and maps the window itself, and reads the window's hints when it comes back.
#include "TrayTest.h"

#include <QStyleHints>

using namespace zrv::test;

class TestXEmbedTrayWithWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void doubleClickRestoresAtOnce_data();
    void doubleClickRestoresAtOnce();

private:
    bool restored() const;

    Panel m_windowManager { QStringLiteral("openbox"), {} };
    Panel m_tray { QStringLiteral("trayer"), trayerArguments() };
    std::unique_ptr<MainWindow> m_window;
};

void TestXEmbedTrayWithWindowManager::initTestCase()
{
    QVERIFY(m_windowManager.start());
    // openbox has taken the screen once it names itself on the root window.
    QTRY_VERIFY_WITH_TIMEOUT(
        run(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") })
            .value_or(QString())
            .contains(QStringLiteral("window id")),
        10'000);
    QVERIFY(m_tray.start());
    QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    m_window = std::make_unique<MainWindow>();
    QVERIFY(showNormally(m_window->window.get()));
}

bool TestXEmbedTrayWithWindowManager::restored() const
{
    TMainFrm* window = m_window->window.get();
    return window->isVisible() && !window->isMinimized() && window->isActiveWindow()
        && mapState(window->winId()) == QLatin1String("IsViewable");
}

void TestXEmbedTrayWithWindowManager::doubleClickRestoresAtOnce_data()
{
    QTest::addColumn<bool>("closeRequest");
    QTest::newRow("close request") << true;
    // The window manager's own minimize, as its title bar button does it.
    QTest::newRow("minimize button") << false;
}

void TestXEmbedTrayWithWindowManager::doubleClickRestoresAtOnce()
{
    QFETCH(bool, closeRequest);
    TMainFrm* window = m_window->window.get();
    for (int round = 1; round <= 5; ++round) {
        const QByteArray where = "round " + QByteArray::number(round);
        QVERIFY2(showNormally(window), where);
        QTRY_VERIFY2(window->isActiveWindow(), where);
        if (closeRequest)
            window->close();
        else
            QVERIFY(run(QStringLiteral("xdotool"), { QStringLiteral("windowminimize"), QString::number(window->winId()) }));
        QTRY_VERIFY2(hiddenAndUnfocused(window), where);
        QTRY_VERIFY2(m_window->iconDocked(), where);
        QTRY_COMPARE(mapState(window->winId()), QStringLiteral("IsUnMapped"));

        // As a hand does it: onto the icon, a pause, then the double click.
        const QPoint centre = m_window->icon()->geometry().center();
        QVERIFY(run(QStringLiteral("xdotool"),
            { QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()) }));
        QTest::qWait(200);
        QVERIFY(click(centre, 1, 2));

        // Back from this one double click, and it stays: the window manager's late word on the window does
        // not send it away again.
        QTRY_VERIFY2_WITH_TIMEOUT(restored(), where, 5000);
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 500);
        QVERIFY2(restored(), where + ": went away again");
    }
}

ZRV_TRAY_TEST_MAIN(TestXEmbedTrayWithWindowManager)
#include "xembed_openbox_tray_test.moc"
