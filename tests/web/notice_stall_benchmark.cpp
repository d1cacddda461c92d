// SPDX-License-Identifier: GPL-3.0-or-later
// For scripts/benchmark.sh: the longest window-thread stall while the real notice panel loads and shows
// each hostile page from a local web server (which runs on a thread of its own, so that only the panel's
// work counts). Prints one line per page and run: the page's name, a tab, the stall in milliseconds.
#include "CannedHttpServer.h"
#include "HostilePages.h"
#include "NoticePanel.h"
#include "StallWatchdog.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    QThread serverThread;
    QObject serverContext;
    serverContext.moveToThread(&serverThread);
    serverThread.start();
    std::unique_ptr<zrv::test::CannedHttpServer> server;
    const QList<zrv::test::HostilePage> pages = zrv::test::hostilePages(TWebBrowser::DefaultSizeLimit);
    QMetaObject::invokeMethod(
        &serverContext,
        [&] {
            server = std::make_unique<zrv::test::CannedHttpServer>();
            for (int i = 0; i < pages.size(); ++i) {
                server->route("/" + QByteArray::number(i),
                    zrv::test::CannedReply::http(
                        200, "Content-Type: text/html; charset=utf-8\r\n", pages[i].body));
            }
        },
        Qt::BlockingQueuedConnection);

    int failures = 0;
    for (int run = 0; run < runs; ++run) {
        for (int i = 0; i < pages.size(); ++i) {
            TWebBrowser panel;
            panel.resize(495, 96);
            panel.show();
            if (!QTest::qWaitForWindowExposed(&panel))
                return 2;
            QSignalSpy finished(&panel, &TWebBrowser::loadFinished);
            zrv::test::StallWatchdog watchdog;
            watchdog.start();
            panel.Navigate(server->url(QStringLiteral("/%1").arg(i)));
            if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30'000) || !finished[0][0].toBool())
                ++failures;
            panel.verticalScrollBar()->setValue(panel.verticalScrollBar()->maximum());
            panel.grab();
            QTest::qWait(30);
            std::printf("%s\t%lld\n", pages[i].name, watchdog.longestMs());
            std::fflush(stdout);
        }
    }
    QMetaObject::invokeMethod(
        &serverContext, [&] { server.reset(); }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return failures == 0 ? 0 : 1;
}
