// SPDX-License-Identifier: GPL-3.0-or-later
// The time field's format and the normalisation on Start, across locales.
#include "TimeFormat.h"

#include <QTest>

class TestTimeFormat : public QObject
{
    Q_OBJECT

private slots:
    void roundTripDropsTheFraction_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("format");
        for (const char* name : { "C", "en_US", "zh_CN", "de_DE", "ja_JP", "ar_EG", "fa_IR" }) {
            const QString format = zrv::longTimeFormat(QLocale(QString::fromLatin1(name)));
            QTest::newRow(name) << QString::fromLatin1(name) << format;
        }
    }

    void roundTripDropsTheFraction()
    {
        QFETCH(QString, locale);
        QFETCH(QString, format);
        QVERIFY2(!format.contains(u't'), qPrintable(format));
        QVERIFY(format.contains(QStringLiteral("ss")));
        for (const QTime& time : { QTime(0, 0, 0), QTime(13, 5, 9, 999), QTime(23, 59, 59, 1) }) {
            QString shown;
            const std::optional<QTime> normalised = zrv::normaliseTime(time, QLocale(locale), &shown);
            QVERIFY2(normalised.has_value(), qPrintable(shown));
            QCOMPARE(*normalised, QTime(time.hour(), time.minute(), time.second()));
        }
    }
};

QTEST_GUILESS_MAIN(TestTimeFormat)
#include "tst_timeformat.moc"
