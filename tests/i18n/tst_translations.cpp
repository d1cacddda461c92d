// SPDX-License-Identifier: GPL-3.0-or-later
// Which language each locale gets, and that the translators really load: the English one built into the
// program, and Qt's own Chinese one from the system.
#include "Translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QTranslator>

using zrv::i18n::Language;

// Declaring the metatype lets Language serve as a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(Language)

class TranslationsTest : public QObject
{
    Q_OBJECT

private slots:
    // cleanup runs after each test function. Removing every translator means each test sees only
    // the ones it installs itself.
    void cleanup()
    {
        // Deleting a translator takes it off the application.
        qDeleteAll(QCoreApplication::instance()->findChildren<QTranslator*>());
    }

    // Every Chinese tag, C, POSIX and an empty list give Chinese; any other language gives
    // English. Only the first entry decides, so "fr" before "zh-CN" gives English.
    void language_data()
    {
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<Language>("language");
        QTest::newRow("zh_CN") << QStringList { "zh-CN" } << Language::Chinese;
        QTest::newRow("zh-Hans-CN") << QStringList { "zh-Hans-CN", "zh-CN", "zh" } << Language::Chinese;
        QTest::newRow("zh_TW") << QStringList { "zh-TW" } << Language::Chinese;
        QTest::newRow("C") << QStringList { "C" } << Language::Chinese;
        QTest::newRow("POSIX") << QStringList { "POSIX" } << Language::Chinese;
        QTest::newRow("nothing set") << QStringList {} << Language::Chinese;
        QTest::newRow("en_US") << QStringList { "en-US" } << Language::English;
        QTest::newRow("de_DE") << QStringList { "de-DE", "de" } << Language::English;
        QTest::newRow("ja_JP") << QStringList { "ja-JP" } << Language::English;
        QTest::newRow("LANGUAGE=fr:zh, the first counts")
            << QStringList { "fr", "zh-CN" } << Language::English;
    }

    void language()
    {
        QFETCH(QStringList, uiLanguages);
        QFETCH(Language, language);
        QCOMPARE(zrv::i18n::languageFor(uiLanguages), language);
    }

    // English installs the program's own translation but no Qt one, so Qt's source texts such as
    // "OK" stay as they are.
    void englishTranslatesTheProgramsTexts()
    {
        const auto installed = zrv::i18n::installTranslations(*QCoreApplication::instance(), { "en-GB" });
        QCOMPARE(installed.language, Language::English);
        QVERIFY2(installed.programTranslation, "the English .qm is built into the program");
        QVERIFY(!installed.qtTranslation);
        QCOMPARE(QCoreApplication::translate("CommandLine", "显示版本号。"),
            QStringLiteral("Show the version number."));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));
    }

    // The program's name in English is one name: in its window and boxes, and in the launcher, the software
    // centre and the manual page that the package installs.
    void oneEnglishName()
    {
        // The Chinese name must translate to one and the same English name in every context, and
        // that name must appear in each packaged file.
        zrv::i18n::installTranslations(*QCoreApplication::instance(), { "en-US" });
        const QString name = QCoreApplication::translate("MessageBox", "Zorvat定时关机");
        for (const char* context : { "TMainFrm", "PowerOff", "MessageBox" })
            QCOMPARE(QCoreApplication::translate(context, "Zorvat定时关机"), name);
        // An unreadable file reads as an empty string, so the contains checks fail rather than
        // pass. ZRV_SOURCE_DIR is a compile-time path to the source tree.
        const auto read = [](const char* path) {
            QFile file(QStringLiteral(ZRV_SOURCE_DIR "/") + QLatin1String(path));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        // Wrapping the name in "\nName=" and "\n" requires the whole line to match, not just a
        // prefix; the name is printed on failure.
        QVERIFY2(read("data/com.zorvat.zrv_shutdown.desktop").contains(QStringLiteral("\nName=") + name + '\n'),
            qPrintable(name));
        QVERIFY(read("data/com.zorvat.zrv_shutdown.metainfo.xml.in").contains(QStringLiteral("<name>%1</name>").arg(name)));
        QVERIFY(read("data/zrv_shutdown.1").contains(name));
        QVERIFY(read("cmake/Packaging.cmake").contains(name));
    }

    // C must behave like zh-CN, because the rows of language_data map it to Chinese.
    void chineseKeepsTheSourcesAndTranslatesQt_data()
    {
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::newRow("zh_CN") << QStringList { "zh-CN" };
        QTest::newRow("C") << QStringList { "C" };
    }

    void chineseKeepsTheSourcesAndTranslatesQt()
    {
        QFETCH(QStringList, uiLanguages);
        const auto installed = zrv::i18n::installTranslations(*QCoreApplication::instance(), uiLanguages);
        QCOMPARE(installed.language, Language::Chinese);
        QVERIFY(!installed.programTranslation);
        // Qt's Chinese translation comes from the system, not the program; the message names the
        // package that provides it.
        QVERIFY2(installed.qtTranslation, "qtbase_zh_CN.qm is missing: install qt6-translations-l10n");
        QCOMPARE(QCoreApplication::translate("CommandLine", "显示版本号。"), QStringLiteral("显示版本号。"));
        // The standard buttons of every message box.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    }
};

// A GUI-less main: only a QCoreApplication is created, which is enough for translators.
QTEST_GUILESS_MAIN(TranslationsTest)
#include "tst_translations.moc"
