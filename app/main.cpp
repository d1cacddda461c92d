// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExitGuard.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // While counting, the window repaints a few pixels once a second. Sent to the X server as shared
    // memory, each repaint comes back as a completion event that wakes the program a second and a third
    // time; plain transfers cost nothing that matters at this size.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zrv_shutdown"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zrv_shutdown"));

    zrv::SystemClock clock;
    const std::unique_ptr<zrv::PowerOff> power = zrv::createSystemPowerOff();
    TMainFrm window(clock, *power);
    window.show();
    const int exitCode = QApplication::exec();
    zrv::endWithin(std::chrono::milliseconds(300), exitCode); // a hung DNS look-up must not hold the end
    return exitCode;
}
