// SPDX-License-Identifier: GPL-3.0-or-later
// The window's page buttons and the notice panel's links open pages through the desktop's launcher: a
// recording xdg-open, first on PATH, shows what the browser would have been given. Needs a real X
// display (xcb), where Qt starts xdg-open; run it under xvfb-run.
#include "CannedHttpServer.h"
#include "FakeClock.h"
#include "LoopbackOnlyNetwork.h"
#include "MessageBox.h"
#include "NoticePanel.h"
#include "OpenFixture.h"
#include "RecordingPowerOff.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

using zrv::test::CannedHttpServer;
using zrv::test::CannedReply;

class OpenTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void buttons_data();
    void buttons();
    void noticePanelLinks();
    void launcherFails_data();
    void launcherFails();

private:
    QStringList launches() const;
    // Waits for count launches in all and checks that no further one follows.
    bool waitForLaunches(qsizetype count);

    QTemporaryDir m_bin;
    QString m_log;
    QString m_outcome; // what the launcher does after recording: a shell command, "exit 0" when absent
    zrv::test::ShownWindow m_shown;
};

void OpenTest::initTestCase()
{
    QVERIFY(m_bin.isValid());
    m_log = m_bin.filePath(QStringLiteral("launches.log"));
    m_outcome = m_bin.filePath(QStringLiteral("outcome"));
    QFile launcher(m_bin.filePath(QStringLiteral("xdg-open")));
    QVERIFY(launcher.open(QIODevice::WriteOnly));
    // One line per launch, its arguments separated by tabs.
    launcher.write("#!/bin/sh\nIFS='\t'\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(m_log) + "'\n"
                   "[ -f '" + QFile::encodeName(m_outcome) + "' ] && . '" + QFile::encodeName(m_outcome) + "'\n"
                   "exit 0\n");
    launcher.close();
    QVERIFY(
        launcher.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Qt looks for the launcher on the first page it opens and keeps what it found.
    qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + qgetenv("PATH"));
    qunsetenv("BROWSER");
    m_shown.create();
}

QStringList OpenTest::launches() const
{
    QFile log(m_log);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool OpenTest::waitForLaunches(qsizetype count)
{
    if (!QTest::qWaitFor([&] { return launches().size() >= count; }, 10'000))
        return false;
    // Each launcher has been started before the click returned; a second one would write within this.
    QTest::qWait(300);
    return launches().size() == count;
}

void OpenTest::buttons_data()
{
    QTest::addColumn<int>("button"); // index into pageButtons()
    QTest::addColumn<int>("clicks");
    const QList<zrv::test::PageButton> buttons = zrv::test::pageButtons();
    for (int i = 0; i < buttons.size(); ++i)
        QTest::newRow(buttons[i].caption) << i << 1;
    QTest::newRow("使用帮助, clicked twice") << 0 << 2;
}

void OpenTest::buttons()
{
    QFETCH(int, button);
    QFETCH(int, clicks);
    const zrv::test::PageButton page = zrv::test::pageButtons().at(button);
    const qsizetype before = launches().size();

    for (int i = 0; i < clicks; ++i)
        QTest::mouseClick(zrv::test::part<QPushButton>(m_shown.window.get(), page.button), Qt::LeftButton);
    QVERIFY(waitForLaunches(before + clicks));
    const QStringList launched = launches().mid(before);
    QCOMPARE(launched, QStringList(clicks, page.url));
    QCOMPARE(m_shown.boxes.size(), 0);
}

void OpenTest::noticePanelLinks()
{
    CannedHttpServer server;
    QVERIFY(server.isListening());
    server.route("/html/gg_zrv_shutdown.html",
        CannedReply::http(200, "Content-Type: text/html; charset=utf-8\r\n",
            "<p>新版本 <a href=\"/html/news.html\">点击这里</a></p>"));
    auto* panel = zrv::test::part<TWebBrowser>(m_shown.window.get(), "WebBrowser1");
    QSignalSpy finished(panel, &TWebBrowser::loadFinished);
    panel->Navigate(server.url(QStringLiteral("/html/gg_zrv_shutdown.html")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10'000);
    QCOMPARE(finished.at(0).at(0).toBool(), true);

    const qsizetype before = launches().size();
    const QTextCursor link = panel->document()->find(QStringLiteral("点击这里"));
    QVERIFY(!link.isNull());
    QTextCursor inside(panel->document());
    inside.setPosition(link.selectionStart() + 1);
    QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, panel->cursorRect(inside).center());
    QVERIFY(waitForLaunches(before + 1));
    QCOMPARE(
        launches().mid(before), QStringList { server.url(QStringLiteral("/html/news.html")).toString() });
    QCOMPARE(m_shown.boxes.size(), 0);
}

void OpenTest::launcherFails_data()
{
    QTest::addColumn<QByteArray>("outcome");
    QTest::addColumn<bool>("told");
    // xdg-open's own way of saying that it found no browser.
    QTest::newRow("no browser (exit 3)")
        << QByteArray("echo 'xdg-open: no method available for opening' >&2; exit 3") << true;
    QTest::newRow("killed") << QByteArray("kill -9 $$") << true;
    QTest::newRow("opened, after a while") << QByteArray("sleep 0.5; exit 0") << false;
}

void OpenTest::launcherFails()
{
    QFETCH(QByteArray, outcome);
    QFETCH(bool, told);
    QFile file(m_outcome);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(outcome + '\n');
    file.close();
    m_shown.boxes.clear();
    const zrv::test::PageButton page = zrv::test::pageButtons().at(0);
    const qsizetype before = launches().size();

    QTest::mouseClick(zrv::test::part<QPushButton>(m_shown.window.get(), page.button), Qt::LeftButton);
    // The window does not wait for the launcher.
    QCOMPARE(m_shown.boxes.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(launches().size(), before + 1, 10'000);
    // Until the launcher has ended and the window has looked at how.
    QTRY_VERIFY_WITH_TIMEOUT(m_shown.window->findChildren<QProcess*>().isEmpty(), 10'000);
    QCOMPARE(launches().mid(before), QStringList { page.url });
    if (told) {
        QCOMPARE(m_shown.boxes.size(), 1);
        QCOMPARE(m_shown.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(m_shown.boxes[0].text,
            QStringLiteral("无法打开网页 %1：没有找到可以打开网页的浏览器。").arg(page.url));
    } else {
        QCOMPARE(m_shown.boxes.size(), 0);
    }
    QVERIFY(file.remove());
}

QTEST_MAIN(OpenTest)
#include "open_test.moc"
