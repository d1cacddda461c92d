// SPDX-License-Identifier: GPL-3.0-or-later
// Rebuilds a web page as a small, flat HTML that the text view lays out in bounded time, whatever the
// page holds: text, paragraphs, line breaks, bold, italic, underline, font colour and size, and web links.
#pragma once

#include <QString>
#include <QUrl>

namespace zrv {

struct SanitizedHtmlLimits
{
    // Characters of text; whitespace runs count as one.
    qsizetype textCharacters = 4'000;
    // Tags written: paragraphs, line breaks, formats and links together.
    int elements = 600;
    int links = 50;
    // Formats open at once (bold inside a link inside a colour...); deeper ones are ignored.
    int formatDepth = 8;
    // Characters of a link address; longer ones are not followed.
    qsizetype urlCharacters = 2'000;
};

// More than sanitizeHtml() returns with the default limits (links with their longest addresses, every
// character escaped, every element a font with both attributes); the notice panel refuses anything longer.
constexpr qsizetype MaxSanitizedHtmlCharacters = 256 * 1024;

// The page (already decoded text) as a small HTML: paragraphs of text with formats opened and closed
// inside each paragraph, never nested blocks. Tables, lists and other blocks become lines of text; scripts,
// styles, images, forms, frames, comments and every attribute but a link's href and a font's colour and
// size are dropped. Relative links are resolved against base; links that are not http or https stay
// visible but lead to "about:blank". Output stops (with "…") when a limit is reached.
QString sanitizeHtml(const QString& page, const QUrl& base, const SanitizedHtmlLimits& limits = {});

} // namespace zrv
