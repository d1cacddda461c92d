// SPDX-License-Identifier: GPL-3.0-or-later
#include "HtmlSanitizer.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/uri.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace zrv {

namespace {

// More than any page the 512 KiB download lets through once decoded (a byte of a single-byte charset
// takes at most three in UTF-8): the sanitizer bounds its own work whoever calls it.
constexpr std::size_t MaxInputBytes = 2 * 1024 * 1024;

constexpr char32_t ReplacementCharacter = 0xfffd;
constexpr std::string_view ReplacementUtf8 = "\xef\xbf\xbd";
constexpr std::string_view Ellipsis = "\xe2\x80\xa6";
constexpr std::string_view InertLink = "about:blank";

// The code point at pos, moving pos past it. A byte that does not start a well-formed sequence (overlong
// forms and surrogates included) is one U+FFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& pos)
{
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byteAt(pos);
    std::size_t length = 1;
    char32_t smallest = 0;
    char32_t c = first;
    if (first >= 0xf0 && first < 0xf8) {
        length = 4;
        smallest = 0x10000;
        c = first & 0x07u;
    } else if (first >= 0xe0 && first < 0xf0) {
        length = 3;
        smallest = 0x800;
        c = first & 0x0fu;
    } else if (first >= 0xc0 && first < 0xe0) {
        length = 2;
        smallest = 0x80;
        c = first & 0x1fu;
    } else if (first >= 0x80) {
        ++pos;
        return ReplacementCharacter;
    }
    if (text.size() - pos < length) {
        ++pos;
        return ReplacementCharacter;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byteAt(pos + i);
        if ((next & 0xc0u) != 0x80u) {
            ++pos;
            return ReplacementCharacter;
        }
        c = (c << 6) | (next & 0x3fu);
    }
    if (c < smallest || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
        ++pos;
        return ReplacementCharacter;
    }
    pos += length;
    return c;
}

// The page as libxml2 may read it: well-formed UTF-8 (it would otherwise guess another charset) without NUL
// characters (which end its input; a browser shows nothing for them either).
std::string readableInput(std::string_view page)
{
    page = page.substr(0, MaxInputBytes);
    std::string input;
    input.reserve(page.size());
    for (std::size_t pos = 0; pos < page.size();) {
        const std::size_t start = pos;
        const char32_t c = nextCodePoint(page, pos);
        if (c == 0)
            continue;
        input += c == ReplacementCharacter ? ReplacementUtf8 : page.substr(start, pos - start);
    }
    return input;
}

// Whitespace, control characters and DEL, all of which a page's text shows as at most one space.
bool isSpace(char32_t c)
{
    return c <= 0x20 || c == 0x7f || c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a)
        || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

std::string_view trimmed(std::string_view text)
{
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        if (!isSpace(nextCodePoint(text, pos))) {
            begin = std::min(begin, start);
            end = pos;
        }
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int hexValue(char c)
{
    c = asciiLower(c);
    if (isAsciiDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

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

// libxml2's HTML parser gives element names in lower case.
Kind kindOf(std::string_view name)
{
    static constexpr std::string_view dropped[] = { "script", "style", "head", "title", "iframe", "frame",
        "frameset", "object", "embed", "applet", "img", "svg", "math", "form", "input", "select", "textarea",
        "button", "template", "noscript", "audio", "video", "canvas", "map", "meta", "link", "base" };
    static constexpr std::string_view blocks[] = { "p", "div", "table", "caption", "ul", "ol", "dl", "dt", "dd",
        "blockquote", "center", "pre", "hr", "address", "section", "article", "header", "footer", "nav", "main",
        "aside", "fieldset", "figure", "marquee" };
    if (std::find(std::begin(dropped), std::end(dropped), name) != std::end(dropped))
        return Kind::Dropped;
    if (std::find(std::begin(blocks), std::end(blocks), name) != std::end(blocks))
        return Kind::Block;
    if (name == "tr")
        return Kind::Row;
    if (name == "td" || name == "th")
        return Kind::Cell;
    if (name == "li")
        return Kind::ListItem;
    if (name.size() == 2 && name.front() == 'h' && name.back() >= '1' && name.back() <= '6')
        return Kind::Heading;
    if (name == "br")
        return Kind::LineBreak;
    if (name == "b" || name == "strong")
        return Kind::Bold;
    if (name == "i" || name == "em")
        return Kind::Italic;
    if (name == "u" || name == "ins")
        return Kind::Underline;
    if (name == "font")
        return Kind::Font;
    if (name == "a")
        return Kind::Link;
    return Kind::Transparent;
}

struct XmlFree
{
    void operator()(void* pointer) const { xmlFree(pointer); }
};

struct UriDeleter
{
    void operator()(xmlURI* uri) const { xmlFreeURI(uri); }
};

struct DocumentDeleter
{
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

std::string attribute(const xmlNode* node, const char* name)
{
    const std::unique_ptr<xmlChar, XmlFree> value(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)));
    return value ? std::string(trimmed(reinterpret_cast<const char*>(value.get()))) : std::string();
}

// "#rgb", "#rrggbb" (the "#" may be missing) or one of the sixteen colour names of HTML 4; nothing otherwise.
std::optional<Rgb> colour(std::string_view value)
{
    static constexpr std::pair<std::string_view, Rgb> named[] = {
        { "black", { 0x00, 0x00, 0x00 } },
        { "silver", { 0xc0, 0xc0, 0xc0 } },
        { "gray", { 0x80, 0x80, 0x80 } },
        { "white", { 0xff, 0xff, 0xff } },
        { "maroon", { 0x80, 0x00, 0x00 } },
        { "red", { 0xff, 0x00, 0x00 } },
        { "purple", { 0x80, 0x00, 0x80 } },
        { "fuchsia", { 0xff, 0x00, 0xff } },
        { "green", { 0x00, 0x80, 0x00 } },
        { "lime", { 0x00, 0xff, 0x00 } },
        { "olive", { 0x80, 0x80, 0x00 } },
        { "yellow", { 0xff, 0xff, 0x00 } },
        { "navy", { 0x00, 0x00, 0x80 } },
        { "blue", { 0x00, 0x00, 0xff } },
        { "teal", { 0x00, 0x80, 0x80 } },
        { "aqua", { 0x00, 0xff, 0xff } },
    };
    for (const auto& [name, rgb] : named) {
        if (equalsIgnoringCase(value, name))
            return rgb;
    }
    const std::string_view digits = value.substr(value.starts_with('#') ? 1 : 0);
    if (digits.size() != 3 && digits.size() != 6)
        return std::nullopt;
    std::array<int, 6> nibbles {};
    for (std::size_t i = 0; i < digits.size(); ++i) {
        nibbles[i] = hexValue(digits[i]);
        if (nibbles[i] < 0)
            return std::nullopt;
    }
    const auto channel = [&](std::size_t i) {
        return static_cast<std::uint8_t>(
            digits.size() == 3 ? nibbles[i] * 17 : nibbles[2 * i] * 16 + nibbles[2 * i + 1]);
    };
    return Rgb { channel(0), channel(1), channel(2) };
}

// A font size 1 to 7, absolute or relative to the normal 3; 0 when there is none to keep.
int fontSize(std::string_view value)
{
    if (value.empty() || value.size() > 4)
        return 0;
    const bool relative = value.front() == '+' || value.front() == '-';
    const std::string_view digits = value.substr(relative ? 1 : 0);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isAsciiDigit))
        return 0;
    int number = 0;
    for (const char c : digits)
        number = number * 10 + (c - '0');
    if (value.front() == '-')
        number = -number;
    return std::clamp(relative ? 3 + number : number, 1, 7);
}

// The reference as a URI may hold it, percent-encoding what browsers encode before they send an address
// (spaces, other characters outside ASCII, a "%" that starts no escape, a second "#", brackets outside an
// IPv6 host): libxml2 refuses all of these, which would leave many real links dead. Nothing when the
// result is longer than limit.
std::optional<std::string> escapedReference(std::string_view reference, std::size_t limit)
{
    // The authority follows "//" at the start, or after the scheme.
    std::size_t afterScheme = 0;
    if (!reference.empty() && asciiLower(reference.front()) >= 'a' && asciiLower(reference.front()) <= 'z') {
        const std::size_t end = reference.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
        if (end != std::string_view::npos && reference[end] == ':')
            afterScheme = end + 1;
    }
    std::size_t authorityBegin = std::string_view::npos;
    std::size_t authorityEnd = std::string_view::npos;
    if (reference.substr(afterScheme, 2) == "//") {
        authorityBegin = afterScheme + 2;
        authorityEnd = std::min(reference.find_first_of("/?#", authorityBegin), reference.size());
    }

    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string result;
    bool inFragment = false;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const char c = reference[i];
        const auto byte = static_cast<unsigned char>(c);
        bool keep = byte > 0x20 && byte < 0x7f && std::string_view("\"<>\\^`{|}").find(c) == std::string_view::npos;
        if (c == '%')
            keep = i + 2 < reference.size() && hexValue(reference[i + 1]) >= 0 && hexValue(reference[i + 2]) >= 0;
        else if (c == '#')
            keep = !std::exchange(inFragment, true);
        else if (c == '[' || c == ']')
            keep = i >= authorityBegin && i < authorityEnd;
        if (keep) {
            result += c;
        } else {
            result += '%';
            result += hexDigits[byte >> 4];
            result += hexDigits[byte & 0x0f];
        }
        if (result.size() > limit)
            return std::nullopt;
    }
    return result;
}

struct Format
{
    enum class Kind { Bold, Italic, Underline, Font, Link } kind;
    std::optional<Rgb> colour = {};
    int size = 0;
    std::string link = {};
};

void apply(TextFormat& format, const Format& added)
{
    switch (added.kind) {
    case Format::Kind::Bold:
        format.bold = true;
        break;
    case Format::Kind::Italic:
        format.italic = true;
        break;
    case Format::Kind::Underline:
        format.underline = true;
        break;
    case Format::Kind::Font:
        if (added.colour)
            format.colour = added.colour;
        if (added.size > 0)
            format.size = added.size;
        break;
    case Format::Kind::Link:
        format.link = added.link;
        // A link shows in the link colour, whatever colour its surroundings have.
        format.colour.reset();
        break;
    }
}

class Writer
{
public:
    Writer(std::string_view base, const SanitizerLimits& limits)
        : m_base(base)
        , m_limits(limits)
    {
    }

    bool full() const { return m_full; }

    void text(std::string_view text)
    {
        for (std::size_t pos = 0; pos < text.size();) {
            if (m_full)
                return;
            const std::size_t start = pos;
            const char32_t c = nextCodePoint(text, pos);
            if (isSpace(c)) {
                m_pendingSpace = m_paragraphOpen;
                continue;
            }
            if (!m_paragraphOpen || m_emittedFormats < m_formats.size() || m_pendingSpace) {
                if (!openParagraphAndFormats())
                    return;
                // The space goes with the text after it, in that text's format.
                if (std::exchange(m_pendingSpace, false) && !put(" ", 1))
                    return;
            }
            if (!put(c == ReplacementCharacter ? ReplacementUtf8 : text.substr(start, pos - start), 1))
                return;
        }
    }

    void paragraphBreak()
    {
        if (!m_paragraphOpen)
            return;
        closeFormats(0);
        m_paragraphOpen = false;
        m_paragraphStarted = false;
        m_lineHasText = false;
        m_pendingSpace = false;
    }

    void lineBreak()
    {
        if (m_full || !openParagraphAndFormats() || !startRun(1))
            return;
        m_paragraphs.back().runs.back().text += '\n';
        m_lineHasText = false;
        m_pendingSpace = false;
    }

    // Cells of a flattened table row keep a visible gap between them.
    void cellGap()
    {
        if (m_lineHasText && !m_full) {
            m_pendingSpace = false;
            put("\u00a0\u00a0", 2);
        }
    }

    // False when the format is not kept (too deep): the caller must not pop it.
    bool pushFormat(Format format)
    {
        if (m_formats.size() >= static_cast<std::size_t>(std::max(0, m_limits.formatDepth)))
            return false;
        m_formats.push_back(std::move(format));
        return true;
    }

    void popFormat()
    {
        closeFormats(m_formats.size() - 1);
        m_formats.pop_back();
    }

    bool insideLink() const
    {
        return std::any_of(
            m_formats.begin(), m_formats.end(), [](const Format& f) { return f.kind == Format::Kind::Link; });
    }

    // Where a link of the page leads, or nothing when links are used up.
    std::optional<std::string> linkTarget(std::string_view href) const
    {
        if (m_links >= m_limits.links)
            return std::nullopt;
        return address(href);
    }

    std::vector<Paragraph> finish()
    {
        if (m_full) {
            if (!m_paragraphStarted)
                m_paragraphs.push_back({ { { std::string(Ellipsis), {} } } });
            else if (std::vector<TextRun>& runs = m_paragraphs.back().runs; runs.back().format == m_current)
                runs.back().text += Ellipsis;
            else
                runs.push_back({ std::string(Ellipsis), m_current });
        }
        return std::move(m_paragraphs);
    }

private:
    std::string address(std::string_view href) const
    {
        const std::optional<std::string> reference = escapedReference(trimmed(href), m_limits.urlCharacters);
        if (!reference)
            return std::string(InertLink);
        const std::unique_ptr<xmlChar, XmlFree> resolved(xmlBuildURI(
            reinterpret_cast<const xmlChar*>(reference->c_str()), reinterpret_cast<const xmlChar*>(m_base.c_str())));
        if (!resolved)
            return std::string(InertLink);
        std::string result(reinterpret_cast<const char*>(resolved.get()));
        if (result.size() > m_limits.urlCharacters)
            return std::string(InertLink);
        const std::unique_ptr<xmlURI, UriDeleter> uri(xmlParseURI(result.c_str()));
        if (!uri || !uri->scheme || !uri->server || !*uri->server || uri->port > 65535)
            return std::string(InertLink);
        // Only web pages: a page must not make the desktop open local files or other programs' schemes.
        const std::string_view scheme(uri->scheme);
        if (!equalsIgnoringCase(scheme, "http") && !equalsIgnoringCase(scheme, "https"))
            return std::string(InertLink);
        std::transform(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(scheme.size()),
            result.begin(), asciiLower);
        return result;
    }

    bool openParagraphAndFormats()
    {
        m_paragraphOpen = true;
        const std::size_t emitted = m_emittedFormats;
        while (m_emittedFormats < m_formats.size()) {
            // A link that spans paragraphs starts again in each of them: every start counts.
            if (m_formats[m_emittedFormats].kind == Format::Kind::Link) {
                if (m_links >= m_limits.links) {
                    m_full = true;
                    break;
                }
                ++m_links;
            }
            ++m_emittedFormats;
        }
        if (m_emittedFormats != emitted)
            updateCurrent();
        return !m_full;
    }

    void closeFormats(std::size_t keep)
    {
        if (m_emittedFormats > keep) {
            m_emittedFormats = keep;
            updateCurrent();
        }
    }

    void updateCurrent()
    {
        m_current = {};
        for (std::size_t i = 0; i < m_emittedFormats; ++i)
            apply(m_current, m_formats[i]);
        m_runIsCurrent = false;
    }

    // Makes the open paragraph end in a run of the current format, and takes `more` elements on top of
    // it; false (the output is full) when that would pass the limit.
    bool startRun(int more)
    {
        const bool needed
            = !m_paragraphStarted || (!m_runIsCurrent && m_paragraphs.back().runs.back().format != m_current);
        const int wanted = (needed ? 1 : 0) + more;
        if (m_elements > m_limits.elements - wanted) {
            m_full = true;
            return false;
        }
        m_elements += wanted;
        if (needed) {
            if (!m_paragraphStarted)
                m_paragraphs.emplace_back();
            m_paragraphStarted = true;
            m_paragraphs.back().runs.push_back({ {}, m_current });
        }
        m_runIsCurrent = true;
        return true;
    }

    bool put(std::string_view text, std::size_t characters)
    {
        if (m_textCharacters + characters > m_limits.textCharacters) {
            m_full = true;
            return false;
        }
        if (!startRun(0))
            return false;
        m_textCharacters += characters;
        m_paragraphs.back().runs.back().text += text;
        m_lineHasText = true;
        return true;
    }

    std::string m_base;
    SanitizerLimits m_limits;
    std::vector<Paragraph> m_paragraphs;
    std::vector<Format> m_formats; // wanted at this point of the page
    std::size_t m_emittedFormats = 0; // the first ones of m_formats, in effect in the open paragraph
    TextFormat m_current; // theirs together
    bool m_runIsCurrent = false; // the open paragraph's last run is known to have m_current
    std::size_t m_textCharacters = 0;
    int m_elements = 0;
    int m_links = 0;
    bool m_paragraphOpen = false;
    bool m_paragraphStarted = false; // the open paragraph is in m_paragraphs, with a run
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
    const auto push = [&](Format format) {
        if (writer.pushFormat(std::move(format)))
            ++formats;
    };
    switch (kind) {
    case Kind::Block:
    case Kind::Row:
        writer.paragraphBreak();
        break;
    case Kind::Heading:
        writer.paragraphBreak();
        push({ Format::Kind::Bold });
        break;
    case Kind::ListItem:
        writer.paragraphBreak();
        writer.text("\u2022 ");
        break;
    case Kind::Cell:
        writer.cellGap();
        break;
    case Kind::LineBreak:
        writer.lineBreak();
        break;
    case Kind::Bold:
        push({ Format::Kind::Bold });
        break;
    case Kind::Italic:
        push({ Format::Kind::Italic });
        break;
    case Kind::Underline:
        push({ Format::Kind::Underline });
        break;
    case Kind::Font: {
        Format font { Format::Kind::Font, colour(attribute(node, "color")), fontSize(attribute(node, "size")) };
        if (font.colour || font.size > 0)
            push(std::move(font));
        break;
    }
    case Kind::Link:
        if (!writer.insideLink()) {
            if (std::optional<std::string> target = writer.linkTarget(attribute(node, "href")))
                push({ Format::Kind::Link, std::nullopt, 0, std::move(*target) });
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

} // namespace

std::vector<Paragraph> sanitizeHtml(std::string_view page, std::string_view base, const SanitizerLimits& limits)
{
    const std::string input = readableInput(page);
    // The first use sets up libxml2's globals; C++ makes it happen once even when threads race here.
    [[maybe_unused]] static const bool ready = [] {
        xmlInitParser();
        return true;
    }();
    // The text is decoded already: a <meta> charset in it must not decode it once more.
    const std::unique_ptr<xmlDoc, DocumentDeleter> document(
        htmlReadMemory(input.data(), static_cast<int>(input.size()), nullptr, "UTF-8",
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
        if (node->type == XML_TEXT_NODE && node->content) {
            writer.text(reinterpret_cast<const char*>(node->content));
        } else if (node->type == XML_ELEMENT_NODE) {
            const Kind kind = kindOf(reinterpret_cast<const char*>(node->name));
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
