// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the notice page's sanitizer and stops on any crash, memory error, or document
// that breaks its promises: bounded, flat, every tag closed, only http(s) links or the inert one.
#include "HtmlSanitizer.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QRegularExpression tag(QStringLiteral("<(/?)([a-z]*)([^>]*)>"));
    static const QRegularExpression href(QStringLiteral("^ href=\"(https?://[^\"]+|about:blank)\"$"));
    static const QRegularExpression font(QStringLiteral("^( color=\"#[0-9a-f]{6}\")?( size=\"[1-7]\")?$"));
    const zrv::SanitizedHtmlLimits limits;
    const QString html = zrv::sanitizeHtml(
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
        QUrl(QStringLiteral("https://web.zorvat.example/html/gg_zrv_shutdown.html")), limits);
    require(html.size() <= zrv::MaxSanitizedHtmlCharacters);
    require(!html.contains(QChar(u'\0')));

    QStringList open;
    int elements = 0;
    int links = 0;
    for (const QRegularExpressionMatch& match : tag.globalMatch(html)) {
        const QString name = match.captured(2);
        const QString attributes = match.captured(3);
        if (!match.captured(1).isEmpty()) {
            require(!open.isEmpty() && open.takeLast() == name && attributes.isEmpty());
            continue;
        }
        ++elements;
        if (name == QLatin1String("a")) {
            ++links;
            require(href.match(attributes).hasMatch());
        } else if (name == QLatin1String("font")) {
            require(!attributes.isEmpty() && font.match(attributes).hasMatch());
        } else {
            require(attributes.isEmpty());
        }
        // Paragraphs side by side, everything else inside one.
        require(name == QLatin1String("p") ? open.isEmpty() : !open.isEmpty());
        if (name == QLatin1String("br"))
            continue;
        require(QStringList { "p", "b", "i", "u", "font", "a" }.contains(name));
        open.append(name);
        require(open.size() <= 1 + limits.formatDepth);
    }
    require(open.isEmpty());
    require(elements <= limits.elements);
    require(links <= limits.links);
    return 0;
}
