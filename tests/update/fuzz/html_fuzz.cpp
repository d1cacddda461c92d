// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the notice page's sanitizer and stops on any crash, memory error, or output
// that breaks its promises: bounded, well formed UTF-8 without control characters but line breaks, no
// empty paragraph or run, only http(s) links or the inert one.
#include "HtmlSanitizer.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// The code point at pos, moving pos past it; aborts on anything but well formed UTF-8.
char32_t nextCodePoint(std::string_view text, std::size_t& pos)
{
    const auto first = static_cast<unsigned char>(text[pos]);
    const std::size_t length = first < 0x80 ? 1 : first < 0xc0 ? 0 : first < 0xe0 ? 2 : first < 0xf0 ? 3 : first < 0xf8 ? 4 : 0;
    require(length > 0 && text.size() - pos >= length);
    char32_t c = length == 1 ? first : first & (0x7fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        require((next & 0xc0u) == 0x80u);
        c = (c << 6) | (next & 0x3fu);
    }
    static constexpr char32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    require(c >= smallest[length] && c <= 0x10ffff && (c < 0xd800 || c > 0xdfff));
    pos += length;
    return c;
}

bool isWebAddress(std::string_view link)
{
    if (!link.starts_with("http://") && !link.starts_with("https://"))
        return false;
    for (const char c : link) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f || c == '"' || c == '<' || c == '>')
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const zrv::SanitizerLimits limits;
    const std::vector<zrv::Paragraph> paragraphs
        = zrv::sanitizeHtml(std::string_view(reinterpret_cast<const char*>(data), size),
            "https://web.zorvat.example/html/gg_zrv_shutdown.html", limits);

    std::size_t characters = 0;
    int elements = 0;
    int links = 0;
    for (const zrv::Paragraph& paragraph : paragraphs) {
        require(!paragraph.runs.empty());
        const zrv::TextFormat* previous = nullptr;
        for (const zrv::TextRun& run : paragraph.runs) {
            const zrv::TextFormat& format = run.format;
            require(!run.text.empty());
            require(!previous || !(format == *previous));
            require(format.size >= 0 && format.size <= 7);
            if (!format.link.empty()) {
                require(format.link == "about:blank" || isWebAddress(format.link));
                require(format.link.size() <= limits.urlCharacters);
                if (!previous || previous->link != format.link)
                    ++links;
            }
            ++elements;
            for (std::size_t pos = 0; pos < run.text.size();) {
                const char32_t c = nextCodePoint(run.text, pos);
                if (c == U'\n') {
                    ++elements;
                } else {
                    require(c >= 0x20 && c != 0x7f);
                    ++characters;
                }
            }
            previous = &format;
        }
    }
    // The "…" that says a limit was reached comes on top of them.
    require(characters <= limits.textCharacters + 1);
    require(elements <= limits.elements + 1);
    require(links <= limits.links);
    return 0;
}
