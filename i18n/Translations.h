// SPDX-License-Identifier: GPL-3.0-or-later
// Which language the program speaks, and the translators that make it so.
#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace zrv::i18n {

enum class Language { Chinese, English };

// The texts in the sources are Chinese: Chinese locales, and C/POSIX (where nobody chose a language),
// show them as they are; every other language gets the English translation. Decided by the first of the
// user's interface languages (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG).
Language languageFor(const QStringList& uiLanguages);

struct Installed
{
    Language language = Language::Chinese;
    bool programTranslation = false; // the English translation of the program's own texts
    bool qtTranslation = false; // Qt's Chinese translation of its standard buttons and dialogs
};

// Installs the translators for the system's interface languages on the application, which owns them.
Installed installTranslations(QCoreApplication& application);
Installed installTranslations(QCoreApplication& application, const QStringList& uiLanguages);

// A text mentioned with QT_TRANSLATE_NOOP, in the user's language, for the moments before the application
// object (and so its translators) exists or while it is being made.
QString translateEarly(const char* context, const char* source);

} // namespace zrv::i18n
