// SPDX-License-Identifier: GPL-3.0-or-later
// What of a notice page reaches the text view: ordinary pages keep their text, formats and links; hostile
// ones come out small and flat, whatever they hold.
#include "HostilePages.h"
#include "HtmlSanitizer.h"

#include <QRegularExpression>
#include <QTest>

namespace {

const QUrl Base(QStringLiteral("https://web.zorvat.example/html/gg_zrv_shutdown.html"));

int count(const QString& html, const QString& pattern)
{
    return static_cast<int>(html.count(QRegularExpression(pattern)));
}

// The text that would show, without tags and with the escapes read back.
QString textOf(QString html)
{
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return html.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

} // namespace

class HtmlSanitizerTest : public QObject
{
    Q_OBJECT
private slots:
    void ordinaryPages_data();
    void ordinaryPages();
    void hostilePages_data();
    void hostilePages();
    void limitsHold_data();
    void limitsHold();
};

void HtmlSanitizerTest::ordinaryPages_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("expected");
    const auto body = [](const char* inside) {
        return QStringLiteral("<html><head><title>Zorvat</title></head><body>%1</body></html>")
            .arg(QString::fromUtf8(inside));
    };
    QTest::newRow("one paragraph") << body("<p>公告：欢迎使用</p>") << "<p>公告：欢迎使用</p>";
    QTest::newRow("text without tags") << QStringLiteral("欢迎") << "<p>欢迎</p>";
    QTest::newRow("empty page") << QString() << QString();
    QTest::newRow("whitespace collapses") << body("<p>  a \n\t b  </p>\n\n<p>c</p>") << "<p>a b</p><p>c</p>";
    QTest::newRow("formats") << body("<p><b>粗</b><strong>S</strong><i>斜</i><em>E</em><u>下</u></p>")
                             << "<p><b>粗</b><b>S</b><i>斜</i><i>E</i><u>下</u></p>";
    QTest::newRow("formats nest and span line breaks")
        << body("<b>a<i>b<br>c</i>d</b>") << "<p><b>a<i>b<br>c</i>d</b></p>";
    QTest::newRow("a format across paragraphs is reopened")
        << body("<font color=red>a<div>b</div>c</font>")
        << "<p><font color=\"#ff0000\">a</font></p><p><font color=\"#ff0000\">b</font></p>"
           "<p><font color=\"#ff0000\">c</font></p>";
    QTest::newRow("font colour and size")
        << body("<font color=\"#FF0000\" size=\"5\" face=\"Huge\">红</font>")
        << "<p><font color=\"#ff0000\" size=\"5\">红</font></p>";
    QTest::newRow("short and named colours, relative size")
        << body("<font color=\"#0f0\">a</font><font color=Navy size=+1>b</font>")
        << "<p><font color=\"#00ff00\">a</font><font color=\"#000080\" size=\"4\">b</font></p>";
    QTest::newRow("sizes clamped, bad colours dropped")
        << body("<font size=99>a</font><font size=-9>b</font><font color=\"red;x\" size=\"3px\">c</font>")
        << "<p><font size=\"7\">a</font><font size=\"1\">b</font>c</p>";
    QTest::newRow("link, relative to the page")
        << body("<a href=\"/html/11.html\">帮助</a>")
        << "<p><a href=\"https://web.zorvat.example/html/11.html\">帮助</a></p>";
    QTest::newRow("link elsewhere keeps its query")
        << body("<a href=\"http://www.zorvat.example/a?x=1&amp;y=2\">x</a>")
        << "<p><a href=\"http://www.zorvat.example/a?x=1&amp;y=2\">x</a></p>";
    QTest::newRow("script link stays visible and inert")
        << body("<a href=\"javascript:alert(1)\">点击</a>") << "<p><a href=\"about:blank\">点击</a></p>";
    QTest::newRow("file link inert") << body("<a href=\"file:///etc/passwd\">f</a>")
                                     << "<p><a href=\"about:blank\">f</a></p>";
    QTest::newRow("anchor without text writes nothing") << body("<a href=\"/x\"></a>b") << "<p>b</p>";
    QTest::newRow("table flattened to lines")
        << body("<table border=1 cellspacing=9><tr><td>甲</td><td>乙</td></tr><tr><th>丙</th></tr></table>")
        << "<p>甲\u00a0\u00a0乙</p><p>丙</p>";
    QTest::newRow("list items") << body("<ul><li>一</li><li>二</ul>") << "<p>• 一</p><p>• 二</p>";
    QTest::newRow("heading is a bold paragraph")
        << body("<h1>标题</h1>正文") << "<p><b>标题</b></p><p>正文</p>";
    QTest::newRow("scripts, styles, images, forms, frames and comments dropped") << body(
        "<script>document.write('s')</script><style>p{color:red}</style><img src=a.png alt=img>"
        "<form><input value=v>form</form><iframe src=x>frame</iframe><!-- comment -->"
        "<object>obj</object>留下") << "<p>留下</p>";
    QTest::newRow("attributes other than href, colour and size dropped")
        << body("<p style=\"font-size:900px\" onclick=\"x()\" class=c>t</p>") << "<p>t</p>";
    QTest::newRow("text is escaped") << body("&lt;script&gt; a &amp; b \"q\"")
                                     << "<p>&lt;script&gt; a &amp; b &quot;q&quot;</p>";
    QTest::newRow("a meta charset does not decode the text again")
        << QStringLiteral("<meta charset=\"gb2312\"><p>堃</p>") << "<p>堃</p>";
}

void HtmlSanitizerTest::ordinaryPages()
{
    QFETCH(QString, page);
    QFETCH(QString, expected);
    QCOMPARE(zrv::sanitizeHtml(page, Base), expected);
}

void HtmlSanitizerTest::hostilePages_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("firstText"); // the first thing the page says, which must survive
    for (const zrv::test::HostilePage& page : zrv::test::hostilePages()) {
        const QByteArray& body = page.body;
        const QString first = body.contains("前言") ? QStringLiteral("前言")
            : body.startsWith("<p>seen")            ? QStringLiteral("seen")
                                                    : QString();
        QTest::newRow(page.name) << body << first;
    }
    QByteArray links;
    for (int i = 0; i < 100'000; ++i)
        links
            += "<a href=\"http://a.example/" + QByteArray::number(i) + "\">" + QByteArray::number(i) + "</a>";
    QTest::newRow("100,000 links, beyond the download cap") << links << QStringLiteral("0");
    QTest::newRow("4 MiB of one word, beyond the download cap") << QByteArray(4 << 20, 'x') << "xxx";
}

void HtmlSanitizerTest::hostilePages()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, firstText);
    const zrv::SanitizedHtmlLimits limits;
    const QString html = zrv::sanitizeHtml(QString::fromUtf8(page), Base, limits);

    QVERIFY2(html.size() <= zrv::MaxSanitizedHtmlCharacters, qPrintable(QString::number(html.size())));
    QVERIFY(textOf(html).size() <= limits.textCharacters + 1); // and the "…" that says so
    // Tags: each paragraph and line break, each format or link opened, and their closing tags.
    const int opened = count(html, QStringLiteral("<[a-z]"));
    QVERIFY2(opened <= limits.elements, qPrintable(QString::number(opened)));
    QCOMPARE(count(html, QStringLiteral("</[a-z]")), count(html, QStringLiteral("<(p|b|i|u|font|a)[ >]")));
    QVERIFY(count(html, QStringLiteral("<a ")) <= limits.links);
    // Flat: no paragraph inside a paragraph, and formats never deeper than the limit.
    QVERIFY(!html.contains(QRegularExpression(QStringLiteral("<p>((?!</p>).)*<p>"))));
    int depth = 0;
    int deepest = 0;
    for (const QRegularExpressionMatch& tag :
        QRegularExpression(QStringLiteral("<(/?)(b|i|u|font|a)[ >]")).globalMatch(html)) {
        depth += tag.captured(1).isEmpty() ? 1 : -1;
        deepest = std::max(deepest, depth);
    }
    QCOMPARE(depth, 0);
    QVERIFY2(deepest <= limits.formatDepth, qPrintable(QString::number(deepest)));
    QVERIFY(!html.contains(QChar(u'\0')));
    QVERIFY(!html.contains(QLatin1String("colspan")) && !html.contains(QLatin1String("table")));
    if (!firstText.isEmpty())
        QVERIFY2(textOf(html).contains(firstText), qPrintable(html.left(200)));
}

void HtmlSanitizerTest::limitsHold_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text stops at the limit") << QStringLiteral("<p>abcdefghij</p>") << "<p>abcde</p>…";
    QTest::newRow("elements stop at the limit")
        << QStringLiteral("<p>a</p><p>b</p><p>c</p><p>d</p><p>e</p><p>f</p>")
        << "<p>a</p><p>b</p><p>c</p><p>d</p><p>e</p>…";
    QTest::newRow("links beyond the limit are text")
        << QStringLiteral("<a href=/1>1</a><a href=/2>2</a><a href=/3>3</a>")
        << "<p><a href=\"https://web.zorvat.example/1\">1</a><a "
           "href=\"https://web.zorvat.example/2\">2</a>3</p>";
    QTest::newRow("formats beyond the depth are text")
        << QStringLiteral("<b><i><u>x</u></i></b>") << "<p><b><i>x</i></b></p>";
    QTest::newRow("overlong address is not followed")
        << QStringLiteral("<a href=\"/%1\">x</a>").arg(QString(40, u'y'))
        << "<p><a href=\"about:blank\">x</a></p>";
}

void HtmlSanitizerTest::limitsHold()
{
    QFETCH(QString, page);
    QFETCH(QString, expected);
    zrv::SanitizedHtmlLimits limits;
    limits.textCharacters = 5;
    limits.elements = 5;
    limits.links = 2;
    limits.formatDepth = 2;
    limits.urlCharacters = 40;
    QCOMPARE(zrv::sanitizeHtml(page, Base, limits), expected);
}

QTEST_APPLESS_MAIN(HtmlSanitizerTest)
#include "html_sanitizer_test.moc"
