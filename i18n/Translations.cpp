// SPDX-License-Identifier: GPL-3.0-or-later
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zrv::i18n {

// Picks the program's language from the first interface language and installs one translator to
// match: the program's English translation from resources, or, for Chinese, Qt's own qtbase_zh_CN
// from Qt's translations directory. The translator is parented to the application and deleted
// again when it neither loaded nor installed. translateEarly makes the same English choice with a
// short-lived local translator, for texts needed before the application's translators exist.
Language languageFor(const QStringList& uiLanguages)
{
    if (uiLanguages.isEmpty())
        return Language::Chinese;
    const QString first = uiLanguages.constFirst();
    // Checked before QLocale, which reads "C" as QLocale::C rather than Chinese and would send
    // these users to English.
    if (first == QLatin1String("C") || first == QLatin1String("POSIX"))
        return Language::Chinese;
    return QLocale(first).language() == QLocale::Chinese ? Language::Chinese : Language::English;
}

Installed installTranslations(QCoreApplication& application)
{
    return installTranslations(application, QLocale::system().uiLanguages());
}

Installed installTranslations(QCoreApplication& application, const QStringList& uiLanguages)
{
    Installed installed;
    installed.language = languageFor(uiLanguages);
    // One translator serves whichever branch runs; as a child of the application it is freed with
    // it once installed.
    auto* translator = new QTranslator(&application);
    if (installed.language == Language::English) {
        installed.programTranslation = translator->load(QStringLiteral(":/i18n/zrv_shutdown_en.qm"))
            && QCoreApplication::installTranslator(translator);
    } else {
        // The window is Chinese, so its standard buttons ("确定", "取消") and Qt's own messages should be
        // too. Qt's translations come with Debian's qt6-translations-l10n.
        installed.qtTranslation = translator->load(QStringLiteral("qtbase_zh_CN"),
                                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))
            && QCoreApplication::installTranslator(translator);
        if (!installed.qtTranslation)
            qWarning("Qt's Chinese translation qtbase_zh_CN.qm was not found in %s; standard buttons stay "
                     "in English (install qt6-translations-l10n)",
                qPrintable(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    }
    // Each branch sets only its own flag, so both false means the one load or install failed and
    // the translator is not in use.
    if (!installed.programTranslation && !installed.qtTranslation)
        delete translator;
    return installed;
}

QString translateEarly(const char* context, const char* source)
{
    QTranslator translator;
    // Chinese needs no translator here: the source texts already are Chinese.
    if (languageFor(QLocale::system().uiLanguages()) == Language::English
        && translator.load(QStringLiteral(":/i18n/zrv_shutdown_en.qm"))) {
        const QString translated = translator.translate(context, source);
        // An empty translation means the source has no entry, so the Chinese source is shown
        // instead.
        if (!translated.isEmpty())
            return translated;
    }
    return QString::fromUtf8(source);
}

} // namespace zrv::i18n
