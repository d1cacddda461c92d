// SPDX-License-Identifier: GPL-3.0-or-later
// The time field's format and the normalisation on Start, across every locale Qt knows.
#include "TimeFormat.h"

#include <QTest>

namespace {

// Joins the language, script and territory codes with underscores; shownTimeParsesBack_data uses
// the result both as the row name and as the key looked up in qtCannotParse, so the entries there
// must be written in this same form.
QString localeTag(const QLocale& locale)
{
    return QLocale::languageToCode(locale.language()) + u'_' + QLocale::scriptToCode(locale.script()) + u'_'
        + QLocale::territoryToCode(locale.territory());
}

// Locales whose times Qt 6.4 shows but cannot read back: digits outside the Basic Multilingual Plane
// (Adlam, Chakma). The window refuses a Start there with its "not a valid time" box. Keep this list exact:
// a row that starts to parse fails.
const QStringList qtCannotParse = {
    QStringLiteral("ccp_Cakm_BD"),
    QStringLiteral("ccp_Cakm_IN"),
    QStringLiteral("ff_Adlm_BF"),
    QStringLiteral("ff_Adlm_CM"),
    QStringLiteral("ff_Adlm_GH"),
    QStringLiteral("ff_Adlm_GM"),
    QStringLiteral("ff_Adlm_GN"),
    QStringLiteral("ff_Adlm_GW"),
    QStringLiteral("ff_Adlm_LR"),
    QStringLiteral("ff_Adlm_MR"),
    QStringLiteral("ff_Adlm_NE"),
    QStringLiteral("ff_Adlm_NG"),
    QStringLiteral("ff_Adlm_SL"),
    QStringLiteral("ff_Adlm_SN"),
};

} // namespace

class TestTimeFormat : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a locale name with the exact format zrv::longTimeFormat must return for it:
    // rows where the zone stood after a comma, in brackets or first, rows whose quoted literal
    // text must survive, and rows whose AM/PM marker is first or last.
    void dropsTheZoneAndWhatJoinedIt_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("format");
        QTest::newRow("zone after a comma (sq_AL)") << "sq_AL" << "h:mm:ss AP";
        QTest::newRow("zone after a comma (be_BY)") << "be_BY" << "HH:mm:ss";
        QTest::newRow("zone in brackets (eu_ES)") << "eu_ES" << "HH:mm:ss";
        QTest::newRow("zone in square brackets (yue_HK)") << "yue_HK" << "APh:mm:ss";
        QTest::newRow("zone first (zh_HK)") << "zh_HK" << "APh:mm:ss";
        QTest::newRow("zone first (my_MM)") << "my_MM" << "HH:mm:ss";
        QTest::newRow("abbreviation mark kept (bg_BG)") << "bg_BG" << "H:mm:ss 'ч'.";
        QTest::newRow("literal words kept (fr_CA)") << "fr_CA" << "HH 'h' mm 'min' ss 's'";
        QTest::newRow("C") << "C" << "HH:mm:ss";
        // Qt 6.4 misreads these AM/PM words at the start (over-reads its buffer for ee_GH): 24 hours.
        QTest::newRow("AM/PM first, words of unequal length (ee_GH)") << "ee_GH" << "'ga' H:mm:ss";
        QTest::newRow("AM/PM first, words of unequal length (as_IN)") << "as_IN" << "H.mm.ss";
        QTest::newRow("AM/PM first, words of equal length (ko_KR)") << "ko_KR" << "AP h시 m분 s초";
        QTest::newRow("AM/PM last, words of unequal length (ms_MY)") << "ms_MY" << "h:mm:ss AP";
    }

    void dropsTheZoneAndWhatJoinedIt()
    {
        QFETCH(QString, locale);
        QFETCH(QString, format);
        // The whole string is compared, so a separator or space left behind where the zone was
        // fails the row.
        QCOMPARE(zrv::longTimeFormat(QLocale(locale)), format);
    }

    void shownTimeParsesBack_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<bool>("parses");
        const QList<QLocale> all
            = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        // Guards against a Qt build with almost no locale data, where the loop below would make
        // only a handful of rows and pass trivially.
        QVERIFY(all.size() > 300);
        for (const QLocale& locale : all) {
            const QString tag = localeTag(locale);
            // A locale is expected to parse unless its tag is listed in qtCannotParse.
            QTest::newRow(qPrintable(tag)) << locale << !qtCannotParse.contains(tag);
        }
    }

    void shownTimeParsesBack()
    {
        QFETCH(QLocale, locale);
        QFETCH(bool, parses);
        const QString format = zrv::longTimeFormat(locale);
        // A format without 's' has lost its seconds field along with the zone.
        QVERIFY2(format.contains(u's'), qPrintable(format));
        // A leading or trailing comma, or an empty "()" or "[]", is what remains when a zone is
        // cut out but its separator or brackets are not.
        QVERIFY2(!format.endsWith(u',') && !format.startsWith(u',') && !format.contains(QStringLiteral("()"))
                     && !format.contains(QStringLiteral("[]")),
                 qPrintable(format));
        bool allParsed = true;
        QString failures;
        // Midnight, a morning time, noon, an afternoon time and the last second, two of them with
        // milliseconds: QTime(13, 5, 9, 999) must come back as 13:05:09, so the milliseconds are
        // dropped, not rounded up.
        for (const QTime& time : { QTime(0, 0, 0), QTime(9, 30, 0), QTime(12, 0, 0), QTime(13, 5, 9, 999),
                                   QTime(23, 59, 59, 1) }) {
            QString shown;
            // An empty result means the shown text did not parse; the shown text is collected so
            // that one failure message lists every time that failed.
            const std::optional<QTime> normalised = zrv::normaliseTime(time, locale, &shown);
            if (!normalised) {
                allParsed = false;
                failures += QStringLiteral(" [%1]").arg(shown);
                continue;
            }
            QCOMPARE(*normalised, QTime(time.hour(), time.minute(), time.second()));
        }
        // For a listed locale the check is inverted: if every time now parses, the row fails,
        // which keeps qtCannotParse exact.
        if (parses)
            QVERIFY2(allParsed, qPrintable(format + u':' + failures));
        else
            QVERIFY2(!allParsed, "Qt parses this locale now: take it off the list");
    }
};

QTEST_GUILESS_MAIN(TestTimeFormat)
#include "tst_timeformat.moc"
