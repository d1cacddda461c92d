// SPDX-License-Identifier: GPL-3.0-or-later
#include "HtmlSanitizer.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <QByteArray>
#include <QLatin1StringView>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace zrv {

namespace {

// Twice what the 512 KiB download cap lets through: the sanitizer bounds its own work whoever calls it.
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
    static const QLatin1StringView dropped[] = { "script"_L1, "style"_L1, "head"_L1, "title"_L1, "iframe"_L1,
        "frame"_L1, "frameset"_L1, "object"_L1, "embed"_L1, "applet"_L1, "img"_L1, "svg"_L1, "math"_L1,
        "form"_L1, "input"_L1, "select"_L1, "textarea"_L1, "button"_L1, "template"_L1, "noscript"_L1,
        "audio"_L1, "video"_L1, "canvas"_L1, "map"_L1, "meta"_L1, "link"_L1, "base"_L1 };
    static const QLatin1StringView blocks[] = { "p"_L1, "div"_L1, "table"_L1, "caption"_L1, "ul"_L1, "ol"_L1,
        "dl"_L1, "dt"_L1, "dd"_L1, "blockquote"_L1, "center"_L1, "pre"_L1, "hr"_L1, "address"_L1,
        "section"_L1, "article"_L1, "header"_L1, "footer"_L1, "nav"_L1, "main"_L1, "aside"_L1, "fieldset"_L1,
        "figure"_L1, "marquee"_L1 };
    if (std::find(std::begin(dropped), std::end(dropped), name) != std::end(dropped))
        return Kind::Dropped;
    if (std::find(std::begin(blocks), std::end(blocks), name) != std::end(blocks))
        return Kind::Block;
    if (name == "tr"_L1)
        return Kind::Row;
    if (name == "td"_L1 || name == "th"_L1)
        return Kind::Cell;
    if (name == "li"_L1)
        return Kind::ListItem;
    if (name.size() == 2 && name.front() == 'h' && name.back() >= '1' && name.back() <= '6')
        return Kind::Heading;
    if (name == "br"_L1)
        return Kind::LineBreak;
    if (name == "b"_L1 || name == "strong"_L1)
        return Kind::Bold;
    if (name == "i"_L1 || name == "em"_L1)
        return Kind::Italic;
    if (name == "u"_L1 || name == "ins"_L1)
        return Kind::Underline;
    if (name == "font"_L1)
        return Kind::Font;
    if (name == "a"_L1)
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
        case '&':
            result += "&amp;"_L1;
            break;
        case '<':
            result += "&lt;"_L1;
            break;
        case '>':
            result += "&gt;"_L1;
            break;
        case '"':
            result += "&quot;"_L1;
            break;
        default:
            result += c;
        }
    }
    return result;
}

// "#rgb", "#rrggbb" or one of the sixteen colour names of HTML 4, as "#rrggbb"; empty otherwise.
QString colour(const QString& value)
{
    static const std::pair<QLatin1StringView, QLatin1StringView> named[] = {
        { "black"_L1, "#000000"_L1 },
        { "silver"_L1, "#c0c0c0"_L1 },
        { "gray"_L1, "#808080"_L1 },
        { "white"_L1, "#ffffff"_L1 },
        { "maroon"_L1, "#800000"_L1 },
        { "red"_L1, "#ff0000"_L1 },
        { "purple"_L1, "#800080"_L1 },
        { "fuchsia"_L1, "#ff00ff"_L1 },
        { "green"_L1, "#008000"_L1 },
        { "lime"_L1, "#00ff00"_L1 },
        { "olive"_L1, "#808000"_L1 },
        { "yellow"_L1, "#ffff00"_L1 },
        { "navy"_L1, "#000080"_L1 },
        { "blue"_L1, "#0000ff"_L1 },
        { "teal"_L1, "#008080"_L1 },
        { "aqua"_L1, "#00ffff"_L1 },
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
        m_html += "</p>"_L1;
        m_paragraphOpen = false;
        m_lineHasText = false;
        m_pendingSpace = false;
    }

    void lineBreak()
    {
        if (m_full || !openParagraphAndFormats() || !countElement())
            return;
        m_html += "<br>"_L1;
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
        const QUrl target = m_base.resolved(QUrl(href));
        const bool web = target.isValid() && (target.scheme() == "https"_L1 || target.scheme() == "http"_L1)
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

    bool countLink(const Format& format)
    {
        if (!format.isLink)
            return true;
        if (m_links >= m_limits.links) {
            m_full = true;
            return false;
        }
        ++m_links;
        return true;
    }

    bool openParagraphAndFormats()
    {
        if (!m_paragraphOpen) {
            if (!countElement())
                return false;
            m_html += "<p>"_L1;
            m_paragraphOpen = true;
        }
        while (m_emittedFormats < m_formats.size()) {
            // A link that spans paragraphs opens again in each of them: every opening counts.
            if (!countElement() || !countLink(m_formats[m_emittedFormats]))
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
        push(QStringLiteral("<b>"), "</b>"_L1);
        break;
    case Kind::ListItem:
        writer.paragraphBreak();
        writer.text(u"• ");
        break;
    case Kind::Cell:
        writer.cellGap();
        break;
    case Kind::LineBreak:
        writer.lineBreak();
        break;
    case Kind::Bold:
        push(QStringLiteral("<b>"), "</b>"_L1);
        break;
    case Kind::Italic:
        push(QStringLiteral("<i>"), "</i>"_L1);
        break;
    case Kind::Underline:
        push(QStringLiteral("<u>"), "</u>"_L1);
        break;
    case Kind::Font: {
        QString tag;
        if (const QString colourValue = colour(attribute(node, "color")); !colourValue.isEmpty())
            tag += QLatin1StringView(" color=\"") + colourValue + u'"';
        if (const int size = fontSize(attribute(node, "size")); size > 0)
            tag += QLatin1StringView(" size=\"") + QString::number(size) + u'"';
        if (!tag.isEmpty())
            push("<font"_L1 + tag + u'>', "</font>"_L1);
        break;
    }
    case Kind::Link:
        if (!writer.insideLink()) {
            if (const QString open = writer.linkTag(attribute(node, "href")); !open.isEmpty())
                push(open, "</a>"_L1, true);
        }
        break;
    case Kind::Transparent:
    case Kind::Dropped:
        break;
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
    const std::unique_ptr<xmlDoc, DocumentDeleter> document(
        htmlReadMemory(utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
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
