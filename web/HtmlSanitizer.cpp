// SPDX-License-Identifier: GPL-3.0-or-later
#include "HtmlSanitizer.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <QByteArray>
#include <QLatin1StringView>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace zrv {

namespace {

// libxml2 allocates per node; a page within the download cap never makes it work for long, but the text
// that goes in is still held to a size of its own here.
constexpr qsizetype MaxInputCharacters = 1024 * 1024;

enum class Kind {
    Transparent, // its text is kept, the tag itself is not (span, unknown tags, html, body...)
    Dropped, // the tag and everything inside it
    Block, // a paragraph of its own
    Row, // a table row: one line
    Cell, // a table cell: a gap on its row's line
    ListItem,
    Heading,
    LineBreak,
    Bold,
    Italic,
    Underline,
    Font,
    Link,
};

Kind kindOf(QLatin1StringView name)
{
    static const QLatin1StringView dropped[] = { QLatin1StringView("script"), QLatin1StringView("style"),
        QLatin1StringView("head"), QLatin1StringView("title"), QLatin1StringView("iframe"),
        QLatin1StringView("frame"), QLatin1StringView("frameset"), QLatin1StringView("object"),
        QLatin1StringView("embed"), QLatin1StringView("applet"), QLatin1StringView("img"),
        QLatin1StringView("svg"), QLatin1StringView("math"), QLatin1StringView("form"),
        QLatin1StringView("input"), QLatin1StringView("select"), QLatin1StringView("textarea"),
        QLatin1StringView("button"), QLatin1StringView("template"), QLatin1StringView("noscript"),
        QLatin1StringView("audio"), QLatin1StringView("video"), QLatin1StringView("canvas"),
        QLatin1StringView("map"), QLatin1StringView("meta"), QLatin1StringView("link"),
        QLatin1StringView("base") };
    static const QLatin1StringView blocks[] = { QLatin1StringView("p"), QLatin1StringView("div"),
        QLatin1StringView("table"), QLatin1StringView("caption"), QLatin1StringView("ul"),
        QLatin1StringView("ol"), QLatin1StringView("dl"), QLatin1StringView("dt"), QLatin1StringView("dd"),
        QLatin1StringView("blockquote"), QLatin1StringView("center"), QLatin1StringView("pre"),
        QLatin1StringView("hr"), QLatin1StringView("address"), QLatin1StringView("section"),
        QLatin1StringView("article"), QLatin1StringView("header"), QLatin1StringView("footer"),
        QLatin1StringView("nav"), QLatin1StringView("main"), QLatin1StringView("aside"),
        QLatin1StringView("fieldset"), QLatin1StringView("figure"), QLatin1StringView("marquee") };
    if (std::find(std::begin(dropped), std::end(dropped), name) != std::end(dropped))
        return Kind::Dropped;
    if (std::find(std::begin(blocks), std::end(blocks), name) != std::end(blocks))
        return Kind::Block;
    if (name == QLatin1StringView("tr"))
        return Kind::Row;
    if (name == QLatin1StringView("td") || name == QLatin1StringView("th"))
        return Kind::Cell;
    if (name == QLatin1StringView("li"))
        return Kind::ListItem;
    if (name.size() == 2 && name.front() == 'h' && name.back() >= '1' && name.back() <= '6')
        return Kind::Heading;
    if (name == QLatin1StringView("br"))
        return Kind::LineBreak;
    if (name == QLatin1StringView("b") || name == QLatin1StringView("strong"))
        return Kind::Bold;
    if (name == QLatin1StringView("i") || name == QLatin1StringView("em"))
        return Kind::Italic;
    if (name == QLatin1StringView("u") || name == QLatin1StringView("ins"))
        return Kind::Underline;
    if (name == QLatin1StringView("font"))
        return Kind::Font;
    if (name == QLatin1StringView("a"))
        return Kind::Link;
    return Kind::Transparent;
}

QLatin1StringView nameOf(const xmlNode* node)
{
    return QLatin1StringView(reinterpret_cast<const char*>(node->name));
}

QString attribute(const xmlNode* node, const char* name)
{
    std::unique_ptr<xmlChar, decltype(xmlFree)> value(
        xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)), xmlFree);
    return value ? QString::fromUtf8(reinterpret_cast<const char*>(value.get())).trimmed() : QString();
}

QString escaped(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': result += QLatin1StringView("&amp;"); break;
        case '<': result += QLatin1StringView("&lt;"); break;
        case '>': result += QLatin1StringView("&gt;"); break;
        case '"': result += QLatin1StringView("&quot;"); break;
        default: result += c;
        }
    }
    return result;
}

// "#rgb", "#rrggbb" or one of the sixteen colour names of HTML 4, as "#rrggbb"; empty otherwise.
QString colour(const QString& value)
{
    static const std::pair<QLatin1StringView, QLatin1StringView> named[] = {
        { QLatin1StringView("black"), QLatin1StringView("#000000") },
        { QLatin1StringView("silver"), QLatin1StringView("#c0c0c0") },
        { QLatin1StringView("gray"), QLatin1StringView("#808080") },
        { QLatin1StringView("white"), QLatin1StringView("#ffffff") },
        { QLatin1StringView("maroon"), QLatin1StringView("#800000") },
        { QLatin1StringView("red"), QLatin1StringView("#ff0000") },
        { QLatin1StringView("purple"), QLatin1StringView("#800080") },
        { QLatin1StringView("fuchsia"), QLatin1StringView("#ff00ff") },
        { QLatin1StringView("green"), QLatin1StringView("#008000") },
        { QLatin1StringView("lime"), QLatin1StringView("#00ff00") },
        { QLatin1StringView("olive"), QLatin1StringView("#808000") },
        { QLatin1StringView("yellow"), QLatin1StringView("#ffff00") },
        { QLatin1StringView("navy"), QLatin1StringView("#000080") },
        { QLatin1StringView("blue"), QLatin1StringView("#0000ff") },
        { QLatin1StringView("teal"), QLatin1StringView("#008080") },
        { QLatin1StringView("aqua"), QLatin1StringView("#00ffff") },
    };
    const QString lower = value.toLower();
    for (const auto& [name, hex] : named) {
        if (lower == name)
            return QString(hex);
    }
    const QStringView digits = QStringView(lower).mid(lower.startsWith(u'#') ? 1 : 0);
    if (digits.size() != 3 && digits.size() != 6)
        return {};
    for (const QChar c : digits) {
        if (!c.isDigit() && (c < u'a' || c > u'f'))
            return {};
    }
    if (digits.size() == 6)
        return u'#' + digits.toString();
    return QStringLiteral("#%1%1%2%2%3%3").arg(digits[0]).arg(digits[1]).arg(digits[2]);
}

// A font size 1 to 7, absolute or relative to the normal 3; 0 when there is none to keep.
int fontSize(const QString& value)
{
    if (value.isEmpty() || value.size() > 4)
        return 0;
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok)
        return 0;
    const bool relative = value.front() == u'+' || value.front() == u'-';
    return std::clamp(relative ? 3 + number : number, 1, 7);
}

class Writer
{
public:
    Writer(const QUrl& base, const SanitizedHtmlLimits& limits)
        : m_base(base)
        , m_limits(limits)
    {
    }

    bool full() const { return m_full; }

    void text(QStringView text)
    {
        for (const QChar c : text) {
            if (m_full)
                return;
            const bool space = c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7f;
            if (space) {
                m_pendingSpace = m_paragraphOpen;
                continue;
            }
            if (!m_paragraphOpen || m_emittedFormats < m_formats.size() || m_pendingSpace) {
                if (!openParagraphAndFormats())
                    return;
                if (std::exchange(m_pendingSpace, false) && !put(QStringView(u" ")))
                    return;
            }
            if (!put(QStringView(&c, 1)))
                return;
        }
    }

    void paragraphBreak()
    {
        if (!m_paragraphOpen)
            return;
        closeFormats(0);
        m_html += QLatin1StringView("</p>");
        m_paragraphOpen = false;
        m_lineHasText = false;
        m_pendingSpace = false;
    }

    void lineBreak()
    {
        if (m_full || !openParagraphAndFormats() || !countElement())
            return;
        m_html += QLatin1StringView("<br>");
        m_lineHasText = false;
        m_pendingSpace = false;
    }

    // Cells of a flattened table row keep a visible gap between them.
    void cellGap()
    {
        if (m_lineHasText && !m_full) {
            m_pendingSpace = false;
            put(QStringView(u"\u00a0\u00a0"));
        }
    }

    // False when the format is not kept (too deep, or out of elements): the caller must not pop it.
    bool pushFormat(const QString& open, QLatin1StringView close, bool isLink = false)
    {
        if (m_formats.size() >= static_cast<std::size_t>(m_limits.formatDepth))
            return false;
        m_formats.push_back({ open, close, isLink });
        return true;
    }

    void popFormat()
    {
        closeFormats(m_formats.size() - 1);
        m_formats.pop_back();
    }

    bool insideLink() const
    {
        return std::any_of(m_formats.begin(), m_formats.end(), [](const Format& f) { return f.isLink; });
    }

    // The opening tag of a link, or empty when links are used up.
    QString linkTag(const QString& href)
    {
        if (m_links >= m_limits.links)
            return {};
        ++m_links;
        const QUrl target = m_base.resolved(QUrl(href));
        const bool web = target.isValid()
            && (target.scheme() == QLatin1StringView("https") || target.scheme() == QLatin1StringView("http"))
            && !target.host().isEmpty();
        const QString address = escaped(QString::fromLatin1(target.toEncoded()));
        if (!web || address.size() > m_limits.urlCharacters)
            return QStringLiteral("<a href=\"about:blank\">");
        return QLatin1StringView("<a href=\"") + address + QLatin1StringView("\">");
    }

    QString finish()
    {
        if (m_full)
            m_html += QStringView(u"…");
        paragraphBreak();
        return m_html;
    }

private:
    struct Format
    {
        QString open;
        QLatin1StringView close;
        bool isLink;
    };

    bool countElement()
    {
        if (m_elements >= m_limits.elements) {
            m_full = true;
            return false;
        }
        ++m_elements;
        return true;
    }

    bool openParagraphAndFormats()
    {
        if (!m_paragraphOpen) {
            if (!countElement())
                return false;
            m_html += QLatin1StringView("<p>");
            m_paragraphOpen = true;
        }
        while (m_emittedFormats < m_formats.size()) {
            if (!countElement())
                return false;
            m_html += m_formats[m_emittedFormats++].open;
        }
        return true;
    }

    void closeFormats(std::size_t keep)
    {
        while (m_emittedFormats > keep)
            m_html += m_formats[--m_emittedFormats].close;
    }

    bool put(QStringView text)
    {
        if (m_textCharacters + text.size() > m_limits.textCharacters) {
            m_full = true;
            return false;
        }
        m_textCharacters += text.size();
        m_html += escaped(text);
        m_lineHasText = true;
        return true;
    }

    QUrl m_base;
    SanitizedHtmlLimits m_limits;
    QString m_html;
    std::vector<Format> m_formats; // wanted at this point of the page
    std::size_t m_emittedFormats = 0; // the first ones of m_formats, open in m_html
    qsizetype m_textCharacters = 0;
    int m_elements = 0;
    int m_links = 0;
    bool m_paragraphOpen = false;
    bool m_lineHasText = false;
    bool m_pendingSpace = false;
    bool m_full = false;
};

// What entering an element did, undone when it is left.
struct Entered
{
    const xmlNode* node;
    Kind kind;
    int formats; // pushed on the writer
};

void enter(Writer& writer, const xmlNode* node, Kind kind, std::vector<Entered>& entered)
{
    int formats = 0;
    const auto push = [&](const QString& open, QLatin1StringView close, bool isLink = false) {
        if (writer.pushFormat(open, close, isLink))
            ++formats;
    };
    switch (kind) {
    case Kind::Block:
    case Kind::Row:
        writer.paragraphBreak();
        break;
    case Kind::Heading:
        writer.paragraphBreak();
        push(QStringLiteral("<b>"), QLatin1StringView("</b>"));
        break;
    case Kind::ListItem:
        writer.paragraphBreak();
        writer.text(u"• ");
        break;
    case Kind::Cell: writer.cellGap(); break;
    case Kind::LineBreak: writer.lineBreak(); break;
    case Kind::Bold: push(QStringLiteral("<b>"), QLatin1StringView("</b>")); break;
    case Kind::Italic: push(QStringLiteral("<i>"), QLatin1StringView("</i>")); break;
    case Kind::Underline: push(QStringLiteral("<u>"), QLatin1StringView("</u>")); break;
    case Kind::Font: {
        QString tag;
        if (const QString colourValue = colour(attribute(node, "color")); !colourValue.isEmpty())
            tag += QLatin1StringView(" color=\"") + colourValue + u'"';
        if (const int size = fontSize(attribute(node, "size")); size > 0)
            tag += QLatin1StringView(" size=\"") + QString::number(size) + u'"';
        if (!tag.isEmpty())
            push(QLatin1StringView("<font") + tag + u'>', QLatin1StringView("</font>"));
        break;
    }
    case Kind::Link:
        if (!writer.insideLink()) {
            if (const QString open = writer.linkTag(attribute(node, "href")); !open.isEmpty())
                push(open, QLatin1StringView("</a>"), true);
        }
        break;
    case Kind::Transparent:
    case Kind::Dropped: break;
    }
    entered.push_back({ node, kind, formats });
}

void leave(Writer& writer, std::vector<Entered>& entered)
{
    const Entered last = entered.back();
    entered.pop_back();
    for (int i = 0; i < last.formats; ++i)
        writer.popFormat();
    if (last.kind == Kind::Block || last.kind == Kind::Row || last.kind == Kind::Heading
        || last.kind == Kind::ListItem)
        writer.paragraphBreak();
}

struct DocumentDeleter
{
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

} // namespace

QString sanitizeHtml(const QString& page, const QUrl& base, const SanitizedHtmlLimits& limits)
{
    QString input = page.left(MaxInputCharacters);
    // libxml2 reads a NUL as the end of its input; a browser shows nothing for it either.
    input.remove(QChar(u'\0'));
    const QByteArray utf8 = input.toUtf8();
    // The first use sets up libxml2's globals; C++ makes it happen once even when threads race here.
    [[maybe_unused]] static const bool ready = [] {
        xmlInitParser();
        return true;
    }();
    // The text is decoded already: a <meta> charset in it must not decode it once more.
    const std::unique_ptr<xmlDoc, DocumentDeleter> document(htmlReadMemory(utf8.constData(),
        static_cast<int>(utf8.size()), nullptr, "UTF-8",
        HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
            | HTML_PARSE_IGNORE_ENC | HTML_PARSE_COMPACT));
    Writer writer(base, limits);
    if (!document)
        return writer.finish();

    // Walked along the tree's own links rather than by recursion: a page may nest tens of thousands of
    // levels deep.
    std::vector<Entered> entered;
    const xmlNode* node = document->children;
    while (node && !writer.full()) {
        bool descend = false;
        if (node->type == XML_TEXT_NODE) {
            writer.text(QString::fromUtf8(reinterpret_cast<const char*>(node->content)));
        } else if (node->type == XML_ELEMENT_NODE) {
            const Kind kind = kindOf(nameOf(node));
            if (kind != Kind::Dropped && node->children) {
                enter(writer, node, kind, entered);
                descend = true;
            } else if (kind != Kind::Dropped) {
                // An empty element: entered and left at once (a <br>, an empty cell that still parts
                // its neighbours).
                enter(writer, node, kind, entered);
                leave(writer, entered);
            }
        }
        if (descend) {
            node = node->children;
            continue;
        }
        while (node && !node->next && !entered.empty() && entered.back().node == node->parent) {
            node = node->parent;
            leave(writer, entered);
        }
        node = node ? node->next : nullptr;
    }
    return writer.finish();
}

} // namespace zrv
