#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the Windows program's English texts, a C++ table from the Chinese source text to its English,
from the Qt program's translation file: one translation for both programs.
Usage: english_texts.py zrv_shutdown_en.ts OUTPUT.cpp"""
import sys
import xml.etree.ElementTree as ElementTree


def literal(text):
    """A wide string literal: ASCII as it is, everything else as universal character names."""
    out = ['L"']
    for ch in text:
        code = ord(ch)
        if ch == '"' or ch == "\\":
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        elif code < 0xA0:
            # A hexadecimal escape would swallow the digits after it: the literal is closed after it.
            out.append('\\x%02x" L"' % code)
        elif code <= 0xFFFF:
            out.append("\\u%04x" % code)
        else:
            out.append("\\U%08x" % code)
    out.append('"')
    return "".join(out)


def main():
    source_file, output = sys.argv[1], sys.argv[2]
    english = {}
    for message in ElementTree.parse(source_file).getroot().iter("message"):
        source = message.findtext("source")
        translation = message.find("translation")
        # Unfinished and obsolete entries are left out: the program shows the Chinese.
        if source is None or translation is None or translation.get("type") in ("unfinished", "obsolete", "vanished"):
            continue
        text = translation.text or ""
        if not text:
            continue
        if english.get(source, text) != text:
            sys.exit(f"{source_file}: the same text has two translations, which the Windows program, looking "
                     f"texts up by their Chinese alone, cannot tell apart: {source!r}")
        english[source] = text
    rows = "".join(f"    {{ {literal(source)}, {literal(text)} }},\n" for source, text in sorted(english.items()))
    with open(output, "w", encoding="utf-8") as out:
        out.write("// Generated from " + source_file.rsplit("/", 1)[-1] + " by win/english_texts.py: do not edit.\n"
                  '#include "Translation.h"\n\n'
                  "namespace zrv::win {\n\n"
                  "const EnglishText englishTexts[] = {\n" + rows + "};\n"
                  "const std::size_t englishTextCount = sizeof englishTexts / sizeof englishTexts[0];\n\n"
                  "} // namespace zrv::win\n")


if __name__ == "__main__":
    main()
