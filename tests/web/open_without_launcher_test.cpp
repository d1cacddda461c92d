// SPDX-License-Identifier: GPL-3.0-or-later
// With nothing on the machine that can open a web page, each page button tells the user so in the
// program's error box, and the program goes on. Needs a real X display (xcb); run it under xvfb-run.
#include "OpenFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeEdit>

class OpenWithoutLauncherTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void buttons_data();
    void buttons();
    void programGoesOn();

private:
    QTemporaryDir m_emptyBin;
    zrv::test::ShownWindow m_shown;
};

void OpenWithoutLauncherTest::initTestCase()
{
    QVERIFY(m_emptyBin.isValid());
    // Qt looks for xdg-open, then $DEFAULT_BROWSER and $BROWSER, then a few browsers by name, all on PATH.
    qputenv("PATH", QFile::encodeName(m_emptyBin.path()));
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    m_shown.create();
}

void OpenWithoutLauncherTest::buttons_data()
{
    QTest::addColumn<int>("button"); // index into pageButtons()
    const QList<zrv::test::PageButton> buttons = zrv::test::pageButtons();
    for (int i = 0; i < buttons.size(); ++i)
        QTest::newRow(buttons[i].caption) << i;
}

void OpenWithoutLauncherTest::buttons()
{
    QFETCH(int, button);
    const zrv::test::PageButton page = zrv::test::pageButtons().at(button);
    m_shown.boxes.clear();

    QTest::mouseClick(zrv::test::part<QPushButton>(m_shown.window.get(), page.button), Qt::LeftButton);
    QCOMPARE(m_shown.boxes.size(), 1);
    QCOMPARE(m_shown.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(m_shown.boxes[0].title, QStringLiteral("Zorvat定时关机"));
    QCOMPARE(m_shown.boxes[0].text,
        QStringLiteral("无法打开网页 %1：没有找到可以打开网页的浏览器。").arg(page.url));
    QVERIFY(m_shown.window->isVisible());
}

void OpenWithoutLauncherTest::programGoesOn()
{
    m_shown.boxes.clear();
    m_shown.clock.setTimeOfDay(12, 0, 0);
    zrv::test::part<QTimeEdit>(m_shown.window.get(), "DateTimePicker1")->setTime(QTime(13, 0, 0));
    QTest::mouseClick(zrv::test::part<QPushButton>(m_shown.window.get(), "Button1"), Qt::LeftButton);
    QCOMPARE(m_shown.window->core().state(), zrv::Countdown::State::Counting);
    QVERIFY(zrv::test::part<QPushButton>(m_shown.window.get(), "Button2")->isEnabled());
    QCOMPARE(m_shown.boxes.size(), 0);
    QVERIFY(m_shown.window->isVisible());
}

QTEST_MAIN(OpenWithoutLauncherTest)
#include "open_without_launcher_test.moc"
