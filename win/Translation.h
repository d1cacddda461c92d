// SPDX-License-Identifier: GPL-3.0-or-later
// The program's texts in the user's language. They are written in Chinese in the sources, as in the Qt
// program; users whose Windows speaks another language get the English of the Qt program's translation
// file (data/translations/zrv_shutdown_en.ts), looked up by the Chinese text.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zrv::win {

enum class Language { Chinese, English };

// Chinese when the user's Windows display language is Chinese (any region), English otherwise.
Language userLanguage();
// Fixed once at start, before the first text is made.
void setLanguage(Language language);
Language language();

// The text in the program's language: the English where the translation has it, else the text as given.
std::wstring tr(std::wstring_view chinese);
// The same for a text that only the Windows program shows, in UTF-8 and marked for lupdate (which reads no
// wide literals) so that the translation file holds it too: tr(QT_TRANSLATE_NOOP("Windows", "…")).
std::wstring tr(const char* chinese);
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif
// %1, %2, ... replaced by the values in one pass, as Qt's QString::arg does for a text from tr().
std::wstring arg(std::wstring_view text, std::initializer_list<std::wstring_view> values);

struct EnglishText
{
    const wchar_t* chinese;
    const wchar_t* english;
};
// Made at build time from the translation file.
extern const EnglishText englishTexts[];
extern const std::size_t englishTextCount;

} // namespace zrv::win
