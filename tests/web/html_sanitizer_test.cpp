// SPDX-License-Identifier: GPL-3.0-or-later
// What of a notice page reaches the text view: ordinary pages keep their text, formats and links; hostile
// ones come out small and flat, whatever they hold.
#include "HostilePages.h"
#include "HtmlSanitizer.h"

#include <QStringList>
#include <QTest>

#include <initializer_list>
#include <string>
#include <vector>

using Page = std::vector<zrv::Paragraph>;
// Registers the paragraph vector with Qt's meta-type system, so a QTest data column can hold a
// whole expected page and QFETCH can hand it back.
Q_DECLARE_METATYPE(Page)

namespace {

// Relative links in the data resolve against this address. For example, href "/1" becomes the same
// scheme and host with the path "/1".
const std::string Base = "https://web.zorvat.example/html/gg_zrv_shutdown.html";

// Lets the expected pages be written as nested brace lists. A run written as { "text" } carries
// the default format, which is empty.
zrv::Paragraph paragraph(std::initializer_list<zrv::TextRun> runs)
{
    return { runs };
}

Page page(std::initializer_list<zrv::Paragraph> paragraphs)
{
    return paragraphs;
}

// Names only the attributes that are set, joined by commas, so an unformatted run prints as empty
// brackets. Size 0 counts as unset, since the sanitizer's sizes run from 1 to 7.
QString describe(const zrv::TextFormat& format)
{
    QStringList parts;
    if (format.bold)
        parts << QStringLiteral("bold");
    if (format.italic)
        parts << QStringLiteral("italic");
    if (format.underline)
        parts << QStringLiteral("underline");
    if (format.colour)
        parts << QStringLiteral("colour %1,%2,%3").arg(format.colour->red).arg(format.colour->green).arg(format.colour->blue);
    if (format.size > 0)
        parts << QStringLiteral("size %1").arg(format.size);
    if (!format.link.empty())
        parts << QStringLiteral("link %1").arg(QString::fromStdString(format.link));
    return parts.join(u", ");
}

// One line per paragraph, each run quoted with its format, for the messages of failed comparisons.
QString describe(const Page& shown)
{
    QString result;
    for (const zrv::Paragraph& p : shown) {
        // Each paragraph starts on a new line, so the failure message lists the paragraphs one
        // below the other, under QCOMPARE's own text.
        result += u'\n';
        for (const zrv::TextRun& run : p.runs)
            result += QStringLiteral(" \"%1\"[%2]").arg(QString::fromStdString(run.text), describe(run.format));
    }
    return result;
}

// Decodes UTF-8 into code points, so the checks in hostilePages count characters and not bytes. A
// three-byte CJK character counts once.
std::u32string codePoints(const std::string& text)
{
    return QString::fromStdString(text).toStdU32String();
}

// Each of the six attributes adds one; for example, bold plus italic gives 2. hostilePages
// compares this number against limits.formatDepth.
int formatsOf(const zrv::TextFormat& format)
{
    return int(format.bold) + int(format.italic) + int(format.underline) + int(format.colour.has_value())
        + int(format.size > 0) + int(!format.link.empty());
}

} // namespace

namespace zrv {

// QCOMPARE's message when two pages differ.
char* toString(const Page& shown)
{
    // Placed in namespace zrv because Page is a std::vector of zrv::Paragraph. Argument-dependent
    // lookup from QCOMPARE finds it through that element type. QTest::toString returns a newly
    // allocated C string, which QTest frees.
    return QTest::toString(describe(shown));
}

} // namespace zrv

// There are three data-driven checks: exact output for ordinary pages, invariants for hostile
// ones, and exact output under very small limits.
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
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<Page>("expected");
    // Wraps each fragment in a full document with a head and a title. No expected page contains
    // the title, so every row also checks that head content stays out of the text.
    const auto body = [](const char* inside) {
        return "<html><head><title>Zorvat</title></head><body>" + QByteArray(inside) + "</body></html>";
    };
    const zrv::TextFormat bold { .bold = true };
    const zrv::Rgb red { 0xff, 0x00, 0x00 };
    QTest::newRow("one paragraph") << body("<p>公告：欢迎使用</p>") << page({ paragraph({ { "公告：欢迎使用" } }) });
    QTest::newRow("text without tags") << QByteArray("欢迎") << page({ paragraph({ { "欢迎" } }) });
    // Empty input gives no paragraphs at all, not one empty paragraph.
    QTest::newRow("empty page") << QByteArray() << Page();
    // Runs of whitespace shrink to one space and are trimmed at the edges of a paragraph, so "  a
    // \n\t b  " becomes "a b". The newlines between the paragraphs add nothing.
    QTest::newRow("whitespace collapses")
        << body("<p>  a \n\t b  </p>\n\n<p>c</p>") << page({ paragraph({ { "a b" } }), paragraph({ { "c" } }) });
    // b and strong both mean bold, and i and em both mean italic. Neighbouring runs with equal
    // formats merge, so "粗" and "S" end up as one run.
    QTest::newRow("formats") << body("<p><b>粗</b><strong>S</strong><i>斜</i><em>E</em><u>下</u></p>")
                             << page({ paragraph({ { "粗S", bold }, { "斜E", { .italic = true } },
                                    { "下", { .underline = true } } }) });
    // A <br> inside a format becomes "\n" within a run, not a new paragraph. The bold stays open
    // across it.
    QTest::newRow("formats nest and span line breaks")
        << body("<b>a<i>b<br>c</i>d</b>")
        << page({ paragraph({ { "a", bold }, { "b\nc", { .bold = true, .italic = true } }, { "d", bold } }) });
    // The div splits the text into three paragraphs, and each one carries the red colour again.
    QTest::newRow("a format across paragraphs is reopened")
        << body("<font color=red>a<div>b</div>c</font>")
        << page({ paragraph({ { "a", { .colour = red } } }), paragraph({ { "b", { .colour = red } } }),
               paragraph({ { "c", { .colour = red } } }) });
    // The face attribute is dropped, while colour and size are kept.
    QTest::newRow("font colour and size")
        << body("<font color=\"#FF0000\" size=\"5\" face=\"Huge\">红</font>")
        << page({ paragraph({ { "红", { .colour = red, .size = 5 } } }) });
    // A relative size counts from 3, so +1 gives 4. The named colour Navy gives 0, 0, 0x80.
    QTest::newRow("short and named colours, relative size")
        << body("<font color=\"#0f0\">a</font><font color=Navy size=+1>b</font>")
        << page({ paragraph({ { "a", { .colour = zrv::Rgb { 0x00, 0xff, 0x00 } } },
               { "b", { .colour = zrv::Rgb { 0x00, 0x00, 0x80 }, .size = 4 } } }) });
    // Size 99 is clamped to 7 and size -9 to 1. A value with trailing junk, such as "red;x" or
    // "3px", is rejected outright, so "c" has no format.
    QTest::newRow("sizes clamped, bad colours dropped")
        << body("<font size=99>a</font><font size=-9>b</font><font color=\"red;x\" size=\"3px\">c</font>")
        << page({ paragraph({ { "a", { .size = 7 } }, { "b", { .size = 1 } }, { "c" } }) });
    QTest::newRow("link, relative to the page")
        << body("<a href=\"/html/11.html\">帮助</a>")
        << page({ paragraph({ { "帮助", { .link = "https://web.zorvat.example/html/11.html" } } }) });
    // The &amp; entity is decoded before the address is stored.
    QTest::newRow("link elsewhere keeps its query")
        << body("<a href=\"http://www.zorvat.example/a?x=1&amp;y=2\">x</a>")
        << page({ paragraph({ { "x", { .link = "http://www.zorvat.example/a?x=1&y=2" } } }) });
    // The surrounding spaces are trimmed and the scheme is lowercased. Non-ASCII characters,
    // spaces, brackets and the stray % are percent-encoded. Only the first # starts the fragment,
    // so the second one becomes %23.
    QTest::newRow("link written as a browser would send it")
        << body("<a href=\" HTTPS://www.zorvat.example/公告 1.html?a[]=%&x#top#2 \">x</a>")
        << page({ paragraph({ { "x",
               { .link = "https://www.zorvat.example/%E5%85%AC%E5%91%8A%201.html?a%5B%5D=%25&x#top%232" } } }) });
    // A link with a scheme that is not allowed keeps its text and its link format, but it points
    // at about:blank. The next two rows show the same for file links and for http with no host.
    QTest::newRow("script link stays visible and inert")
        << body("<a href=\"javascript:alert(1)\">点击</a>") << page({ paragraph({ { "点击", { .link = "about:blank" } } }) });
    QTest::newRow("file link inert") << body("<a href=\"file:///etc/passwd\">f</a>")
                                     << page({ paragraph({ { "f", { .link = "about:blank" } } }) });
    QTest::newRow("link without a host inert") << body("<a href=\"http:///x\">h</a>")
                                               << page({ paragraph({ { "h", { .link = "about:blank" } } }) });
    // An anchor with no text leaves no empty run behind.
    QTest::newRow("anchor without text writes nothing") << body("<a href=\"/x\"></a>b") << page({ paragraph({ { "b" } }) });
    // A font colour outside a link is dropped inside the link. A font inside the link keeps both
    // its colour and its size.
    QTest::newRow("colour around a link gives way to the link's, inside it stays")
        << body("<font color=red><a href=/1>a</a></font><a href=/2><font color=red size=2>b</font></a>")
        << page({ paragraph({ { "a", { .link = "https://web.zorvat.example/1" } },
               { "b", { .colour = red, .size = 2, .link = "https://web.zorvat.example/2" } } }) });
    // Cells of one row are joined by two no-break spaces, and each row becomes one paragraph.
    // Border and cellspacing leave no trace.
    QTest::newRow("table flattened to lines")
        << body("<table border=1 cellspacing=9><tr><td>甲</td><td>乙</td></tr><tr><th>丙</th></tr></table>")
        << page({ paragraph({ { "甲\u00a0\u00a0乙" } }), paragraph({ { "丙" } }) });
    // Each item gets a "• " prefix. The second li, which is never closed, ends at </ul>.
    QTest::newRow("list items") << body("<ul><li>一</li><li>二</ul>")
                                << page({ paragraph({ { "• 一" } }), paragraph({ { "• 二" } }) });
    QTest::newRow("heading is a bold paragraph")
        << body("<h1>标题</h1>正文") << page({ paragraph({ { "标题", bold } }), paragraph({ { "正文" } }) });
    // What these elements hold is dropped too, including the alt text and the input's value. Only
    // the text after them remains.
    QTest::newRow("scripts, styles, images, forms, frames and comments dropped")
        << body("<script>document.write('s')</script><style>p{color:red}</style><img src=a.png alt=img>"
                "<form><input value=v>form</form><iframe src=x>frame</iframe><!-- comment -->"
                "<object>obj</object>留下")
        << page({ paragraph({ { "留下" } }) });
    QTest::newRow("attributes other than href, colour and size dropped")
        << body("<p style=\"font-size:900px\" onclick=\"x()\" class=c>t</p>") << page({ paragraph({ { "t" } }) });
    QTest::newRow("escaped markup is text") << body("&lt;script&gt; a &amp; b \"q\"")
                                            << page({ paragraph({ { "<script> a & b \"q\"" } }) });
    // The input is already UTF-8. A meta charset does not decode it a second time, which would
    // garble the text.
    QTest::newRow("a meta charset does not decode the text again")
        << QByteArray("<meta charset=\"gb2312\"><p>堃</p>") << page({ paragraph({ { "堃" } }) });
    // The lone \xff and the \xc3 before "(" each become one replacement character. The three bytes
    // \xed\xa0\x80 become three, one per byte.
    QTest::newRow("bytes that are not UTF-8 show as replacement characters")
        << QByteArray("<p>a\xff\xc3(b\xed\xa0\x80</p>") << page({ paragraph({ { "a\ufffd\ufffd(b\ufffd\ufffd\ufffd" } }) });
}

void HtmlSanitizerTest::ordinaryPages()
{
    QFETCH(QByteArray, html);
    QFETCH(Page, expected);
    // Uses the default limits, which none of these pages reach.
    QCOMPARE(zrv::sanitizeHtml(html.toStdString(), Base), expected);
}

void HtmlSanitizerTest::hostilePages_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("firstText"); // the first thing the page says, which must survive
    for (const zrv::test::HostilePage& hostile : zrv::test::hostilePages()) {
        const QByteArray& body = hostile.body;
        // Pages built with the "前言" paragraph must still show it, and the unclosed-comment page
        // must still show "seen". Other pages only have to meet the bounds.
        const QString first = body.contains("前言") ? QStringLiteral("前言")
            : body.startsWith("<p>seen")            ? QStringLiteral("seen")
                                                    : QString();
        QTest::newRow(hostile.name) << body << first;
    }
    // About 40 bytes per link times 100,000 links is several megabytes. That is well past the
    // download cap, and the page goes straight to the sanitizer.
    QByteArray links;
    for (int i = 0; i < 100'000; ++i)
        links
            += "<a href=\"http://a.example/" + QByteArray::number(i) + "\">" + QByteArray::number(i) + "</a>";
    QTest::newRow("100,000 links, beyond the download cap") << links << QStringLiteral("0");
    // 4 << 20 bytes is 4 MiB. Only the first three characters are required to survive.
    QTest::newRow("4 MiB of one word, beyond the download cap") << QByteArray(4 << 20, 'x') << "xxx";
}

void HtmlSanitizerTest::hostilePages()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, firstText);
    // The bounds checked below are read from this same object, so they follow its defaults.
    const zrv::SanitizerLimits limits;
    const Page shown = zrv::sanitizeHtml(html.toStdString(), Base, limits);

    // Bounded: text, runs and line breaks, links started, each link's address; the "…" that says so
    // comes on top.
    std::size_t characters = 0;
    int elements = 0;
    int links = 0;
    QString text;
    for (const zrv::Paragraph& p : shown) {
        // Flat and well formed: no empty paragraph or run, neighbours in different formats, never more
        // formats on a run than may be open at once.
        QVERIFY(!p.runs.empty());
        for (std::size_t i = 0; i < p.runs.size(); ++i) {
            const zrv::TextRun& run = p.runs[i];
            QVERIFY(!run.text.empty());
            // Equal neighbours would mean runs that were never merged.
            QVERIFY(i == 0 || !(run.format == p.runs[i - 1].format));
            QVERIFY2(formatsOf(run.format) <= limits.formatDepth, qPrintable(describe(run.format)));
            QVERIFY(run.format.size >= 0 && run.format.size <= 7);
            QVERIFY(run.format.link.size() <= limits.urlCharacters);
            // A link counts as started when its address differs from the previous run's. So the
            // link that is reopened in every paragraph counts once per paragraph.
            if (!run.format.link.empty() && (i == 0 || p.runs[i - 1].format.link != run.format.link))
                ++links;
            ++elements;
            // A newline counts as an element, that is, a line break. Every other character below
            // 0x20, and 0x7f, fails the check.
            for (const char32_t c : codePoints(run.text)) {
                QVERIFY2(c == U'\n' || (c >= 0x20 && c != 0x7f), qPrintable(QString::number(c, 16)));
                if (c == U'\n')
                    ++elements;
                else
                    ++characters;
            }
            text += QString::fromStdString(run.text);
        }
    }
    // The +1 makes room for the "…" that marks the cut. The elements bound below has the same +1.
    QVERIFY2(characters <= limits.textCharacters + 1, qPrintable(QString::number(characters)));
    QVERIFY2(elements <= limits.elements + 1, qPrintable(QString::number(elements)));
    QVERIFY2(links <= limits.links, qPrintable(QString::number(links)));
    // Nothing of the markup reaches the text.
    QVERIFY(!text.contains(QLatin1String("colspan")) && !text.contains(QLatin1String("table")));
    // Rows with no required first text skip this check.
    if (!firstText.isEmpty())
        QVERIFY2(text.contains(firstText), qPrintable(text.left(200)));
}

void HtmlSanitizerTest::limitsHold_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<Page>("expected");
    // In the first three rows the marker sits in a paragraph of its own. In the line-break row it
    // is appended to the run.
    const zrv::Paragraph ellipsis = paragraph({ { "…" } });
    // With 10 letters and a limit of 5, "abcde" is kept.
    QTest::newRow("text stops at the limit")
        << QByteArray("<p>abcdefghij</p>") << page({ paragraph({ { "abcde" } }), ellipsis });
    // These six characters take 18 bytes, but the cut comes after five characters.
    QTest::newRow("text counts characters, not bytes")
        << QByteArray("<p>一二三四五六</p>") << page({ paragraph({ { "一二三四五" } }), ellipsis });
    QTest::newRow("elements stop at the limit")
        << QByteArray("<p>a</p><p>b</p><p>c</p><p>d</p><p>e</p><p>f</p>")
        << page({ paragraph({ { "a" } }), paragraph({ { "b" } }), paragraph({ { "c" } }), paragraph({ { "d" } }),
               paragraph({ { "e" } }), ellipsis });
    // Four of the five breaks are kept before the marker, and "b" never shows.
    QTest::newRow("line breaks count as elements")
        << QByteArray("<p>a<br><br><br><br><br>b</p>") << page({ paragraph({ { "a\n\n\n\n…" } }) });
    // With at most two links, the third anchor's text stays as plain text.
    QTest::newRow("links beyond the limit are text")
        << QByteArray("<a href=/1>1</a><a href=/2>2</a><a href=/3>3</a>")
        << page({ paragraph({ { "1", { .link = "https://web.zorvat.example/1" } },
               { "2", { .link = "https://web.zorvat.example/2" } }, { "3" } }) });
    // With a depth of 2, the <u> is ignored and the text keeps bold and italic.
    QTest::newRow("formats beyond the depth are text")
        << QByteArray("<b><i><u>x</u></i></b>") << page({ paragraph({ { "x", { .bold = true, .italic = true } } }) });
    // The resolved address, host plus "/" plus 40 letters, is longer than 40 characters.
    QTest::newRow("overlong address is not followed")
        << "<a href=\"/" + QByteArray(40, 'y') + "\">x</a>" << page({ paragraph({ { "x", { .link = "about:blank" } } }) });
    // The href text alone is 55 characters, which is over the 40 allowed.
    QTest::newRow("overlong reference is not followed")
        << QByteArray("<a href=\"../../../../../../../../../../../../../../../../../../x\">x</a>")
        << page({ paragraph({ { "x", { .link = "about:blank" } } }) });
}

void HtmlSanitizerTest::limitsHold()
{
    QFETCH(QByteArray, html);
    QFETCH(Page, expected);
    // Limits this small let each row reach its boundary within a few characters.
    zrv::SanitizerLimits limits;
    limits.textCharacters = 5;
    limits.elements = 5;
    limits.links = 2;
    limits.formatDepth = 2;
    limits.urlCharacters = 40;
    QCOMPARE(zrv::sanitizeHtml(html.toStdString(), Base, limits), expected);
}

// Needs no application object, since the sanitizer works on strings alone.
QTEST_APPLESS_MAIN(HtmlSanitizerTest)
#include "html_sanitizer_test.moc"
