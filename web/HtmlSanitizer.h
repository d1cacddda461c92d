// SPDX-License-Identifier: GPL-3.0-or-later
// Reduces a web page to paragraphs of formatted text that any text view lays out in bounded time, whatever
// the page holds: text, paragraphs, line breaks, bold, italic, underline, font colour and size, and web links.
// Standard library and libxml2 only, so that every front end (the Windows one too) shows the same page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zrv {

struct Rgb
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct TextFormat
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // On a link's text only a colour set inside the link: one from around it gives way to the view's link
    // colour, as in a browser. Empty: the view's own colour (or link colour).
    std::optional<Rgb> colour = {};
    // HTML's font sizes, 1 to 7, the normal size being 3; 0 when the page sets none.
    int size = 0;
    // Empty: not a link. Otherwise an absolute http or https address, or "about:blank" for a link of the page
    // that leads nowhere safe (another scheme, an address too long or broken): it still looks like a link,
    // and a click on it does nothing.
    std::string link = {};

    friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

struct TextRun
{
    // UTF-8, never empty; "\n" is a line break within the paragraph, and no other control character occurs.
    std::string text = {};
    TextFormat format = {};

    friend bool operator==(const TextRun&, const TextRun&) = default;
};

struct Paragraph
{
    // At least one; neighbours differ in their format.
    std::vector<TextRun> runs = {};

    friend bool operator==(const Paragraph&, const Paragraph&) = default;
};

struct SanitizerLimits
{
    // Characters of text (Unicode code points, line breaks aside); whitespace runs count as one.
    std::size_t textCharacters = 4'000;
    // Runs and line breaks together (every paragraph holds a run).
    int elements = 600;
    // Links started: text of one link that goes on in the next paragraph counts again there.
    int links = 50;
    // Formats in effect at once (bold inside a link inside a colour...); deeper ones are ignored.
    int formatDepth = 8;
    // Characters of a link address, before and after it is resolved; longer ones lead nowhere.
    std::size_t urlCharacters = 2'000;
};

// The page, as UTF-8 text (a <meta> charset in it is not read; invalid bytes show as U+FFFD), as paragraphs
// of runs. Tables, lists and other blocks become lines of text; scripts, styles, images, forms, frames,
// comments and every attribute but a link's href and a font's colour and size are dropped. Relative links
// are resolved against base, an absolute address. When a limit is reached the output stops with "…", which
// is the one character and run beyond the limits.
std::vector<Paragraph> sanitizeHtml(std::string_view page, std::string_view base, const SanitizerLimits& limits = {});

} // namespace zrv
