// SPDX-License-Identifier: GPL-3.0-or-later
// A desktop without any notification area: the window must never hide, since nothing could bring it back.
#include "TrayTest.h"

using namespace zrv::test;

class TestWithoutTray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void minimizesInsteadOfHiding_data();
    void minimizesInsteadOfHiding();
    void sessionEndClosesWindow();

private:
    std::unique_ptr<MainWindow> m_window;
};

void TestWithoutTray::initTestCase()
{
    QVERIFY2(!QSystemTrayIcon::isSystemTrayAvailable(), "a tray is there, though the test started none");
    m_window = std::make_unique<MainWindow>();
}

void TestWithoutTray::minimizesInsteadOfHiding_data()
{
    addSendAwayRows();
}

void TestWithoutTray::minimizesInsteadOfHiding()
{
    QFETCH(SendAway, how);
    TMainFrm* window = m_window->window.get();
    QVERIFY(showNormally(window));

    sendAway(window, how);

    QVERIFY(window->isMinimized());
    // Whatever the window would do on minimizing happens now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY2(window->isVisible(), "hidden without a tray to bring it back");
    QCOMPARE(mapState(window->winId()), QStringLiteral("IsViewable"));
    QVERIFY(!zrv::test::part<TCoolTrayIcon>(window, "cltrycn1")->IconVisible());
}

void TestWithoutTray::sessionEndClosesWindow()
{
    TMainFrm* window = m_window->window.get();
    QVERIFY(showNormally(window));

    // A close request of the user would only minimize the window here, and a window still shown holds up
    // the logout.
    QVERIFY2(endSession(), "the program refused the end of the session");
    QVERIFY(closedAndUnmapped(window));

    // The session's end is over; the user's close requests minimize the window again.
    QVERIFY(showNormally(window));
    window->close();
    QVERIFY(window->isMinimized());
    QVERIFY(window->isVisible());
}

ZRV_TRAY_TEST_MAIN(TestWithoutTray)
#include "no_tray_test.moc"
