// SPDX-License-Identifier: GPL-3.0-or-later
// The notice panel against a real web server on 127.0.0.1: pages in UTF-8 and GBK render, and every way
// a page can fail leaves the panel's calm line without holding up the program.
#include "CannedHttpServer.h"
#include "FakeClock.h"
#include "HostilePages.h"
#include "HtmlSanitizer.h"
#include "LoopbackOnlyNetwork.h"
#include "NoticePanel.h"
#include "RecordingPowerOff.h"
#include "StallWatchdog.h"
#include "Unit1.h"
#include "WindowParts.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QNetworkAccessManager>
#include <QPalette>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <memory>

using zrv::test::CannedHttpServer;
using zrv::test::CannedReply;

namespace {

// Serves as the UTF-8 body and as the text the panel must show for the GBK bytes below.
const QString Chinese = QStringLiteral("公告：欢迎使用定时关机（堃）");
// The same text in GBK; its last character is not in GB2312.
const QByteArray ChineseGbk = QByteArray::fromHex("B9ABB8E6A3BABBB6D3ADCAB9D3C3B6A8CAB1B9D8BBFAA3A888D2A3A9");

// Builds a head so that charset meta tags have a place to go. The checks expect only the
// paragraph's text, so the title never shows.
QByteArray page(const QByteArray& head, const QByteArray& text)
{
    return "<html><head>" + head + "<title>Zorvat</title></head><body><p>" + text + "</p></body></html>";
}

} // namespace

// Lets a CannedReply go into a QTest data column.
Q_DECLARE_METATYPE(zrv::test::CannedReply)

class NoticePanelTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void pages_data();
    void pages();
    void hangingServerDoesNotHoldUpTheProgram();
    void formats_data();
    void formats();
    void links_data();
    void links();
    void imagesAreNotLoaded();
    void hostilePagesDoNotStallTheWindow_data();
    void hostilePagesDoNotStallTheWindow();
    void panelClosedWhilePageIsRead();
    void windowAsksForItsNoticePage();

private:
    // Waits until the panel is done with its page; false when it never is.
    bool waitForPage(QSignalSpy& finished);
    void clickOn(TWebBrowser& panel, const QString& text);

    // Created once for the whole test case. init() clears its record, so each test compares only
    // its own requests.
    std::unique_ptr<zrv::test::LoopbackOnlyNetwork> m_network;
    // A fresh server is made for each test function, so routes and request logs do not carry over
    // from one to the next.
    std::unique_ptr<CannedHttpServer> m_server;
};

void NoticePanelTest::initTestCase()
{
    m_network = std::make_unique<zrv::test::LoopbackOnlyNetwork>();
    QVERIFY(m_network->isReady());
}

void NoticePanelTest::init()
{
    m_server = std::make_unique<CannedHttpServer>();
    QVERIFY(m_server->isListening());
    m_network->clearRequests();
}

bool NoticePanelTest::waitForPage(QSignalSpy& finished)
{
    // qWaitFor keeps the event loop running, which the server on this thread needs in order to
    // answer. It gives up after 10 seconds.
    return QTest::qWaitFor([&] { return finished.count() > 0; }, 10'000);
}

void NoticePanelTest::pages_data()
{
    QTest::addColumn<CannedReply>("reply");
    QTest::addColumn<bool>("shown");
    // These are the requests the loopback-only network recorded for destinations beyond this
    // machine. An HTTPS redirect elsewhere shows up as one CONNECT line.
    QTest::addColumn<QByteArrayList>("leftTheMachine");

    const QByteArray html = "Content-Type: text/html\r\n";
    // This body is one byte over the panel's default size limit.
    const QByteArray big(TWebBrowser::DefaultSizeLimit + 1, 'x');
    QTest::newRow("UTF-8, charset in the header")
        << CannedReply::http(200, "Content-Type: text/html; charset=utf-8\r\n", page({}, Chinese.toUtf8()))
        << true << QByteArrayList();
    QTest::newRow("UTF-8, charset in a meta tag")
        << CannedReply::http(200, html, page("<meta charset=\"utf-8\">", Chinese.toUtf8())) << true
        << QByteArrayList();
    QTest::newRow("GBK, charset in the header")
        << CannedReply::http(200, "Content-Type: text/html; charset=GBK\r\n", page({}, ChineseGbk)) << true
        << QByteArrayList();
    // The meta tag says gb2312, yet the last character exists only in GBK. The row passes only if
    // the panel decodes it as GBK.
    QTest::newRow("GBK, charset gb2312 in a meta tag") << CannedReply::http(200, html,
        page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">", ChineseGbk))
                                                       << true << QByteArrayList();
    // The redirect goes to /moved, which serves the Chinese page.
    QTest::newRow("redirect within loopback")
        << CannedReply::http(302, "Location: /moved\r\n", {}) << true << QByteArrayList();
    QTest::newRow("not found") << CannedReply::http(404, html, page({}, "Not Found")) << false
                               << QByteArrayList();
    QTest::newRow("server error") << CannedReply::http(500, html, page({}, "Oops")) << false
                                  << QByteArrayList();
    QTest::newRow("socket closed at once") << CannedReply::close() << false << QByteArrayList();
    QTest::newRow("server never answers") << CannedReply::hang() << false << QByteArrayList();
    // An oversized body is refused whether the length is announced in the header or found only
    // when the connection closes.
    QTest::newRow("oversized, length announced")
        << CannedReply::http(200, html, big) << false << QByteArrayList();
    QTest::newRow("oversized, length not announced")
        << CannedReply::http(200, "Content-Type: text/html\r\nConnection: close\r\n", big) << false
        << QByteArrayList();
    // A plain-http redirect off this machine is not followed, so nothing is recorded and the calm
    // line shows.
    QTest::newRow("redirect to plain http elsewhere")
        << CannedReply::http(302, "Location: http://web.zorvat.example/html/gg_zrv_shutdown.html\r\n", {})
        << false << QByteArrayList();
    // An HTTPS redirect is followed, and the CONNECT is recorded. It never reaches the site, so
    // the calm line shows.
    QTest::newRow("redirect to https elsewhere is followed")
        << CannedReply::http(302, "Location: https://web.zorvat.example/html/gg_zrv_shutdown.html\r\n", {})
        << false << QByteArrayList { "CONNECT web.zorvat.example:443 HTTP/1.1" };
}

void NoticePanelTest::pages()
{
    QFETCH(CannedReply, reply);
    QFETCH(bool, shown);
    QFETCH(QByteArrayList, leftTheMachine);

    m_server->route("/notice", reply);
    m_server->route("/moved",
        CannedReply::http(200, "Content-Type: text/html; charset=utf-8\r\n", page({}, Chinese.toUtf8())));
    TWebBrowser panel;
    // A 500 ms transfer timeout keeps the "never answers" row short.
    panel.setTransferTimeout(500);
    QSignalSpy finished(&panel, &TWebBrowser::loadFinished);

    panel.Navigate(m_server->url(QStringLiteral("/notice")));
    QVERIFY(waitForPage(finished));
    // There is exactly one loadFinished, even after a redirect or a failure.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), shown);
    if (shown)
        QCOMPARE(panel.toPlainText(), Chinese);
    else
        QCOMPARE(panel.toPlainText(), QStringLiteral("公告暂时无法显示。"));
    // The recorded requests must match the row's list exactly.
    QCOMPARE(m_network->requests(), leftTheMachine);
}

void NoticePanelTest::hangingServerDoesNotHoldUpTheProgram()
{
    m_server->route("/notice", CannedReply::hang());
    TWebBrowser panel;
    // The hanging server makes the panel wait for this whole second before it gives up.
    panel.setTransferTimeout(1000);
    QSignalSpy finished(&panel, &TWebBrowser::loadFinished);

    panel.Navigate(m_server->url(QStringLiteral("/notice")));
    // The server runs on this thread: it can only take the request if Navigate() has returned and the
    // event loop goes on while the page is pending.
    QTRY_COMPARE(m_server->requests().size(), 1);
    // The server has the request, but the page is not finished yet, so Navigate did not block.
    QCOMPARE(finished.count(), 0);
    QVERIFY(waitForPage(finished));
    QCOMPARE(panel.toPlainText(), QStringLiteral("公告暂时无法显示。"));
}

void NoticePanelTest::formats_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shownText"); // all the panel shows
    QTest::addColumn<int>("paragraphs");
    QTest::addColumn<QString>("probe"); // the text whose format is checked
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<QColor>("colour"); // invalid: the panel's own
    QTest::addColumn<int>("sizeAdjustment"); // steps from the normal size
    QTest::addColumn<QString>("href"); // empty: not a link; %1 the server's port

    // A link's expected colour is the palette's link colour, not any font colour around the link.
    const QColor link = QGuiApplication::palette().link().color();
    QTest::newRow("plain text") << QByteArray("<p>甲</p>") << "甲" << 1 << "甲" << false << false << false
                                << QColor() << 0 << QString();
    QTest::newRow("paragraphs and line breaks")
        << QByteArray("<p>一<br>二</p><p>三</p>") << "一\n二\n三" << 2 << "二" << false << false << false
        << QColor() << 0 << QString();
    QTest::newRow("bold") << QByteArray("正<b>粗</b>") << "正粗" << 1 << "粗" << true << false << false
                          << QColor() << 0 << QString();
    QTest::newRow("italic and underline") << QByteArray("<i><u>斜</u></i>") << "斜" << 1 << "斜" << false
                                          << true << true << QColor() << 0 << QString();
    // Font size 3 is the normal size, so the adjustment is the size minus 3. Size 5 gives 2, and
    // size 1, further down, gives -2.
    QTest::newRow("font colour and size")
        << QByteArray("<font color=red size=5>红</font>") << "红" << 1 << "红" << false << false << false
        << QColor(255, 0, 0) << 2 << QString();
    QTest::newRow("link") << QByteArray("<a href=/html/11.html>帮助</a>") << "帮助" << 1 << "帮助" << false
                          << false << true << link << 0 << "http://127.0.0.1:%1/html/11.html";
    QTest::newRow("colour around a link gives way")
        << QByteArray("<font color=green><a href=/x>链</a></font>") << "链" << 1 << "链" << false << false
        << true << link << 0 << "http://127.0.0.1:%1/x";
    QTest::newRow("colour inside a link stays")
        << QByteArray("<a href=/x><font color=green size=1>绿</font></a>") << "绿" << 1 << "绿" << false
        << false << true << QColor(0, 128, 0) << -2 << "http://127.0.0.1:%1/x";
    // An inert link still looks like a link, underlined and in the link colour.
    QTest::newRow("script link looks like a link")
        << QByteArray("<a href=\"javascript:alert(1)\">点</a>") << "点" << 1 << "点" << false << false << true
        << link << 0 << "about:blank";
}

void NoticePanelTest::formats()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, shownText);
    QFETCH(int, paragraphs);
    QFETCH(QString, probe);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    QFETCH(QColor, colour);
    QFETCH(int, sizeAdjustment);
    QFETCH(QString, href);

    m_server->route("/notice", CannedReply::http(200, "Content-Type: text/html; charset=utf-8\r\n", body));
    TWebBrowser panel;
    QSignalSpy finished(&panel, &TWebBrowser::loadFinished);
    panel.Navigate(m_server->url(QStringLiteral("/notice")));
    QVERIFY(waitForPage(finished));
    QVERIFY(finished.at(0).at(0).toBool());

    QCOMPARE(panel.toPlainText(), shownText);
    QCOMPARE(panel.document()->blockCount(), paragraphs);
    // The cursor selects the first match. charFormat then reports the format just before the
    // cursor's position.
    const QTextCursor found = panel.document()->find(probe);
    QVERIFY2(!found.isNull(), qPrintable(probe));
    const QTextCharFormat format = found.charFormat(); // that of the probe's last character
    QCOMPARE(format.fontWeight() >= QFont::Bold, bold);
    QCOMPARE(format.fontItalic(), italic);
    QCOMPARE(format.fontUnderline(), underline);
    // A format with no foreground set counts as the panel's own colour, which is an invalid
    // QColor.
    QCOMPARE(
        format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor(), colour);
    QCOMPARE(format.intProperty(QTextFormat::FontSizeAdjustment), sizeAdjustment);
    QCOMPARE(format.isAnchor(), !href.isEmpty());
    // replace changes the fetched copy in place, filling in the server's port.
    QCOMPARE(format.anchorHref(), href.replace(QLatin1String("%1"), QString::number(m_server->port())));
}

void NoticePanelTest::clickOn(TWebBrowser& panel, const QString& text)
{
    const QTextCursor found = panel.document()->find(text);
    QVERIFY2(!found.isNull(), qPrintable(text));
    QTextCursor inside(panel.document());
    // Takes the caret rectangle just after the first character, so the click lands on the link's
    // text and not on its edge.
    inside.setPosition(found.selectionStart() + 1);
    const QPoint point = panel.cursorRect(inside).center();
    // QTextBrowser takes its mouse events on the viewport, not on the widget itself.
    QTest::mouseClick(panel.viewport(), Qt::LeftButton, {}, point);
}

void NoticePanelTest::links_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("opened"); // empty: nothing is opened
    QTest::newRow("relative path") << "/html/11.html"
                                   << "http://127.0.0.1:%1/html/11.html";
    // "more.html" resolves against /html/links.html to /html/more.html.
    QTest::newRow("relative to the page") << "more.html"
                                          << "http://127.0.0.1:%1/html/more.html";
    QTest::newRow("https elsewhere") << "https://www.zorvat.example/html/16.html"
                                     << "https://www.zorvat.example/html/16.html";
    // Plain http elsewhere is opened when the user clicks it, unlike a plain-http redirect.
    QTest::newRow("plain http elsewhere") << "http://www.zorvat.example/"
                                          << "http://www.zorvat.example/";
    // For these three rows the click reaches the link, yet nothing is passed on.
    QTest::newRow("script") << "javascript:alert(1)" << QString();
    QTest::newRow("local file") << "file:///etc/passwd" << QString();
    QTest::newRow("other scheme") << "ms-settings:privacy" << QString();
}

void NoticePanelTest::links()
{
    QFETCH(QString, href);
    QFETCH(QString, opened);

    m_server->route("/html/links.html",
        CannedReply::http(200, "Content-Type: text/html; charset=utf-8\r\n",
            page({}, "<a href=\"" + href.toUtf8() + "\">点击这里</a>")));
    TWebBrowser panel;
    // Shown at a fixed size, so the link has geometry on the screen for clickOn.
    panel.resize(495, 96);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy finished(&panel, &TWebBrowser::loadFinished);
    // anchorClicked shows that the click reached the link. linkClicked shows what the panel passes
    // on.
    QSignalSpy clicked(&panel, &QTextBrowser::anchorClicked);
    QSignalSpy linkClicked(&panel, &TWebBrowser::linkClicked);
    panel.Navigate(m_server->url(QStringLiteral("/html/links.html")));
    QVERIFY(waitForPage(finished));

    clickOn(panel, QStringLiteral("点击这里"));
    QCOMPARE(clicked.count(), 1); // the click reached the link
    if (opened.isEmpty()) {
        QCOMPARE(linkClicked.count(), 0);
    } else {
        QCOMPARE(linkClicked.count(), 1);
        QCOMPARE(linkClicked.at(0).at(0).toUrl().toString(),
            opened.replace(QLatin1String("%1"), QString::number(m_server->port())));
    }
    // The panel does not navigate itself, so its text stays the same.
    QCOMPARE(panel.toPlainText(), QStringLiteral("点击这里")); // the panel itself stays on its page
}

void NoticePanelTest::imagesAreNotLoaded()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString picture = folder.filePath(QStringLiteral("photo.png"));
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    const QUrl localPicture = QUrl::fromLocalFile(picture);
    const QUrl remotePicture = m_server->url(QStringLiteral("/logo.png"));
    // The page names a stylesheet, a local picture and a remote picture, and the panel must fetch
    // none of them.
    m_server->route("/notice",
        CannedReply::http(200, "Content-Type: text/html; charset=utf-8\r\n",
            page("<link rel=\"stylesheet\" href=\"/style.css\">",
                Chinese.toUtf8() + "<img src=\"" + localPicture.toEncoded() + "\"><img src=\""
                    + remotePicture.toEncoded() + "\">")));
    TWebBrowser panel;
    panel.resize(495, 96);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy finished(&panel, &TWebBrowser::loadFinished);
    panel.Navigate(m_server->url(QStringLiteral("/notice")));
    QVERIFY(waitForPage(finished));
    QVERIFY(panel.toPlainText().contains(Chinese));
    // The red picture on disk would show if the panel read local files a page names.
    const QImage shown = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int redPixels = 0;
    // Counts pixels of pure red, the colour the picture was filled with.
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            redPixels += shown.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
    }
    QCOMPARE(redPixels, 0);
    // The only request is for the page itself: no stylesheet and no remote picture.
    QCOMPARE(m_server->requests(), QByteArrayList { "GET /notice HTTP/1.1" });
}

void NoticePanelTest::hostilePagesDoNotStallTheWindow_data()
{
    QTest::addColumn<QByteArray>("body");
    // Pages are cut to the panel's size limit, so each is downloaded whole and not refused as
    // oversized.
    for (const zrv::test::HostilePage& page : zrv::test::hostilePages(TWebBrowser::DefaultSizeLimit))
        QTest::newRow(page.name) << page.body;
}

void NoticePanelTest::hostilePagesDoNotStallTheWindow()
{
    QFETCH(QByteArray, body);
    m_server->route("/notice", CannedReply::http(200, "Content-Type: text/html; charset=utf-8\r\n", body));
    TWebBrowser panel;
    panel.resize(495, 96);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy finished(&panel, &TWebBrowser::loadFinished);
    zrv::test::StallWatchdog watchdog;
    // Started before Navigate, so the measure covers the download, the handover and the painting.
    watchdog.start();
    panel.Navigate(m_server->url(QStringLiteral("/notice")));
    QVERIFY(waitForPage(finished));
    QVERIFY(finished.at(0).at(0).toBool());
    // Laid out and painted, as on screen.
    panel.verticalScrollBar()->setValue(panel.verticalScrollBar()->maximum());
    QVERIFY(!panel.grab().isNull());
    // A short wait lets pending paints and watchdog ticks run before the reading.
    QTest::qWait(30);
    // The goal is 50 ms (scripts/benchmark.sh measures it); the bound here leaves room for a loaded
    // machine and a debug build, and still catches the seconds to minutes of the page as it came.
    qInfo("longest stall %lld ms", watchdog.longestMs());
    QVERIFY2(watchdog.longestMs() < 500, qPrintable(QString::number(watchdog.longestMs())));
    // The document stays near the sanitizer's text limit. The 1000 characters of slack allow for
    // what the document counts beyond the text, such as block separators.
    QVERIFY(static_cast<std::size_t>(panel.document()->characterCount())
        <= zrv::SanitizerLimits().textCharacters + 1000);
}

void NoticePanelTest::panelClosedWhilePageIsRead()
{
    // The page is read on a thread of its own; a panel closed meanwhile (the program exits) must neither
    // crash nor hear of the page afterwards (the asan preset sees a write into a panel that is gone).
    m_server->route("/notice",
        CannedReply::http(200, "Content-Type: text/html; charset=utf-8\r\n",
            zrv::test::repeated("<p>x</p>", TWebBrowser::DefaultSizeLimit - 1)));
    auto panel = std::make_unique<TWebBrowser>();
    QSignalSpy finished(panel.get(), &TWebBrowser::loadFinished);
    panel->Navigate(m_server->url(QStringLiteral("/notice")));
    // Closed the moment the page is handed to its thread, not some milliseconds later when it may be done.
    QDeadlineTimer deadline(10'000);
    // The reading thread shows up as a QThread child of the panel. Waiting for it pins down the
    // moment of handover.
    while (panel->findChildren<QThread*>().isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents();
    QVERIFY(!panel->findChildren<QThread*>().isEmpty());
    QVERIFY(panel->findChildren<QThread*>().front()->isRunning());
    // Destroys the panel while its reading thread still runs.
    panel.reset();
    QCOMPARE(finished.count(), 0);
    // A finished signal arriving now would have no panel left to reach.
    QTest::qWait(50); // the reading thread's end, queued to the panel, must go nowhere
}

void NoticePanelTest::windowAsksForItsNoticePage()
{
    const QUrl site(QStringLiteral(ZRV_TEST_WEB_URL));
    // Only an HTTPS build's request can be caught as a CONNECT line.
    if (site.scheme() != QLatin1String("https"))
        QSKIP("This build fetches its notice page from a local server, which the trap does not stand in for");
    zrv::test::FakeClock clock;
    zrv::RecordingPowerOff power;
    TMainFrm window(clock, power);
    // Finds the window's panel by its field name.
    auto* panel = zrv::test::part<TWebBrowser>(&window, "WebBrowser1");
    QSignalSpy finished(panel, &TWebBrowser::loadFinished);
    // Made, not yet shown: nothing of the network is touched before the window is on the screen.
    QCoreApplication::processEvents();
    QCOMPARE(m_network->requests(), QByteArrayList());
    // The network manager does not exist until the window is shown.
    QCOMPARE(window.findChild<QNetworkAccessManager*>(), nullptr);
    // Shown: the request goes out from the event loop, without the window waiting for it.
    window.show();
    // Right after show no request has gone out yet, because it is sent from the event loop.
    QCOMPARE(m_network->requests(), QByteArrayList());
    if (site.host().endsWith(QLatin1String(".example"))) {
        // A build left without the maker's site has no notice to fetch, and says so.
        QTRY_COMPARE(panel->toPlainText(), QStringLiteral("这是没有配置制造商网站的版本，没有公告。"));
        // Waits a little longer to make sure no request follows later.
        QTest::qWait(300);
        QCOMPARE(m_network->requests(), QByteArrayList());
        QCOMPARE(finished.count(), 0);
        return;
    }
    QVERIFY(waitForPage(finished));
    // The only record is a CONNECT to the site's host, on port 443 unless the address names
    // another. The loopback-only network keeps it on this machine, so the calm line shows.
    QCOMPARE(m_network->requests(),
        QByteArrayList {
            "CONNECT " + site.host().toUtf8() + ':' + QByteArray::number(site.port(443)) + " HTTP/1.1" });
    QCOMPARE(panel->toPlainText(), QStringLiteral("公告暂时无法显示。"));
}

// Needs a full GUI application, since the panel is a widget.
QTEST_MAIN(NoticePanelTest)
#include "notice_panel_test.moc"
