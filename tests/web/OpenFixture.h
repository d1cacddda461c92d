// SPDX-License-Identifier: GPL-3.0-or-later
// What the page-opening tests share: the real window on the screen, its message boxes answered and
// recorded, its network kept on this machine; and its three page buttons with the pages they open.
#pragma once

#include "FakeClock.h"
#include "LoopbackOnlyNetwork.h"
#include "MessageBox.h"
#include "RecordingPowerOff.h"
#include "Unit1.h"
#include "WindowParts.h"

#include <QGuiApplication>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QUrl>

#include <memory>

namespace zrv::test {

struct PageButton
{
    const char* caption;
    const char* button; // the field name of the window's button
    QString url;
};

inline QList<PageButton> pageButtons()
{
    const QString home = QStringLiteral(ZRV_TEST_HOME_URL);
    // A build left without the maker's site (the reserved .example host) opens the help installed with it.
    const QString help = QUrl(home).host().endsWith(QLatin1String(".example"))
        ? QString::fromLatin1(QUrl::fromLocalFile(QStringLiteral(ZRV_TEST_HELP_PAGE)).toEncoded())
        : home + QStringLiteral("/html/11.html");
    return { { "使用帮助", "Button4", help },
        { "访问Zorvat", "btn2", home + QStringLiteral("/") },
        { "捐助我们", "btn1", home + QStringLiteral("/html/16.html") } };
}

class ShownWindow
{
public:
    ~ShownWindow()
    {
        window.reset();
        zrv::MessageBox::setHandler({});
    }

    // Call from initTestCase(), after setting up the page launcher.
    void create()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
            "needs the xcb platform on an X display (QT_QPA_PLATFORM=xcb under xvfb-run)");
        m_network = std::make_unique<LoopbackOnlyNetwork>();
        QVERIFY(m_network->isReady());
        zrv::MessageBox::setHandler([this](const zrv::MessageRequest& request) {
            boxes.append(request);
            return QMessageBox::Ok;
        });
        window = std::make_unique<TMainFrm>(clock, power);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    FakeClock clock;
    zrv::RecordingPowerOff power;
    std::unique_ptr<TMainFrm> window;
    QList<zrv::MessageRequest> boxes;

private:
    std::unique_ptr<LoopbackOnlyNetwork> m_network;
};

} // namespace zrv::test
