// SPDX-License-Identifier: GPL-3.0-or-later
// The window at its own place only where all of it is on the screen; else centred on the screen's work area.
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

class TestPlacement : public QObject
{
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void onTheScreen();
};

// The window at 382,220 with size 525x264 reaches 907,484, so an area holding that point keeps the
// place; otherwise x = left + (width - 525) / 2 and y = top + (height - 264) / 2, for example
// 1024x480 gives 499 / 2 = 249 and 216 / 2 = 108, and -1280 + 755 / 2 = -903.
void TestPlacement::placement_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("fits") << QRect(0, 0, 1024, 768) << QPoint(382, 220);
    QTest::newRow("fits exactly") << QRect(0, 0, 382 + 525, 220 + 264) << QPoint(382, 220);
    QTest::newRow("one pixel off on the right") << QRect(0, 0, 382 + 524, 768) << QPoint(190, 252);
    QTest::newRow("off at the bottom (a panel below)") << QRect(0, 0, 1024, 480) << QPoint(249, 108);
    QTest::newRow("scale 2 on 1280x800") << QRect(0, 0, 640, 400) << QPoint(57, 68);
    QTest::newRow("panel on top") << QRect(0, 300, 1024, 468) << QPoint(249, 402);
    QTest::newRow("screen to the left") << QRect(-1280, 0, 1280, 1024) << QPoint(-903, 380);
    // The area is smaller than the window, so centring would give negative offsets; the result is
    // the area's top-left corner instead.
    QTest::newRow("screen smaller than the window") << QRect(0, 24, 480, 240) << QPoint(0, 24);
}

void TestPlacement::placement()
{
    QFETCH(QRect, available);
    QFETCH(QPoint, expected);
    QCOMPARE(zrv::placement(QPoint(382, 220), QSize(525, 264), available), expected);
}

// The real screen, with whatever scale factor the test runs under (QT_SCALE_FACTOR=2 on 1280x800 in ctest).
void TestPlacement::onTheScreen()
{
    // The whole frame, decorations included, must lie in the screen's available area, whatever the
    // scale.
    QWidget window;
    window.resize(525, 264);
    zrv::placeWindow(&window, QPoint(382, 220));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect available = window.screen()->availableGeometry();
    QVERIFY2(available.contains(window.frameGeometry()),
        qPrintable(QStringLiteral("window %1,%2 %3x%4 on %5x%6")
                       .arg(window.frameGeometry().x())
                       .arg(window.frameGeometry().y())
                       .arg(window.frameGeometry().width())
                       .arg(window.frameGeometry().height())
                       .arg(available.width())
                       .arg(available.height())));
    // The exact position is checked only where the saved place fits; elsewhere the result depends
    // on the screen's size.
    if (available.contains(QRect(382, 220, 525, 264)))
        QCOMPARE(window.pos(), QPoint(382, 220));
}

QTEST_MAIN(TestPlacement)
#include "tst_placement.moc"
