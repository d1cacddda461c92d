// SPDX-License-Identifier: GPL-3.0-or-later
// The window in each language, as the program sets it up: English under an English locale, the Chinese
// texts exactly as written under a Chinese one and under C, with Qt's standard buttons to match.
#include "FakeClock.h"
#include "LoopbackOnlyNetwork.h"
#include "MessageBox.h"
#include "PollingWait.h"
#include "RecordingPowerOff.h"
#include "Translations.h"
#include "Unit1.h"
#include "WindowParts.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

using zrv::test::part;

class WindowLanguageTest : public QObject
{
    Q_OBJECT

private:
    zrv::test::LoopbackOnlyNetwork m_network; // the window asks for its notice page when it is created
    zrv::test::FakeClock m_clock;
    zrv::test::PollingWait m_wait;

private slots:
    void cleanup() { qDeleteAll(QCoreApplication::instance()->findChildren<QTranslator*>()); }

    void texts_data()
    {
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<QStringList>("expected"); // Start, Stop, the label, the tray's restore, the title
        QTest::addColumn<QString>("refusal"); // a time not later today, as the command line reports it
        QTest::addColumn<QString>("ok"); // the standard button of every box
        const QStringList chinese { "开  始", "停  止", "请选择关机时间:", "还原主窗口",
            "Zorvat定时关机 v1.52" };
        QTest::newRow("en_US") << QStringList { "en-US" }
                               << QStringList { "Start", "Stop", "Shut down at:", "Restore window",
                                      "Zorvat Timed Shutdown v1.52" }
                               << "The shutdown time must be later than the current time"
                               << "OK";
        QTest::newRow("zh_CN") << QStringList { "zh-CN" } << chinese << "关机时间不能小于或等于当前时间"
                               << "确定";
        QTest::newRow("C") << QStringList { "C" } << chinese << "关机时间不能小于或等于当前时间"
                           << "确定";
    }

    void texts()
    {
        QFETCH(QStringList, uiLanguages);
        QFETCH(QStringList, expected);
        QFETCH(QString, refusal);
        QFETCH(QString, ok);

        zrv::i18n::installTranslations(*QCoreApplication::instance(), uiLanguages);
        m_clock.setTimeOfDay(12, 0, 0);
        zrv::RecordingPowerOff power;
        TMainFrm window(m_clock, power, m_wait.wait());

        QCOMPARE(part<QPushButton>(&window, "Button1")->text(), expected[0]);
        QCOMPARE(part<QPushButton>(&window, "Button2")->text(), expected[1]);
        QCOMPARE(part<QLabel>(&window, "lbl1")->text(), expected[2]);
        QCOMPARE(part<QAction>(&window, "N1")->text(), expected[3]);
        QCOMPARE(window.windowTitle(), expected[4]);
        QCOMPARE(window.armAt(QTime(11, 0)).text, refusal);

        QMessageBox box(QMessageBox::Information, window.windowTitle(), refusal, QMessageBox::Ok);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), ok);
    }
};

QTEST_MAIN(WindowLanguageTest)
#include "tst_window_language.moc"
