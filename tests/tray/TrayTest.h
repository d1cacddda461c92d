// SPDX-License-Identifier: GPL-3.0-or-later
// What the tray tests share: the main window on a fake clock and power-off, the X server's own view of a
// window, and the panels they start and stop.
#pragma once

#include "Application.h"
#include "CoolTrayIcon.h"
#include "FakeClock.h"
#include "MessageBox.h"
#include "RecordingPowerOff.h"
#include "Unit1.h"
#include "WindowParts.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTest>

#include <memory>
#include <optional>

namespace zrv::test {

// The main window as the program makes it; no power-off ever leaves the test.
struct MainWindow
{
    MainWindow()
    {
        MessageBox::setHandler([](const MessageRequest& request) {
            qWarning() << "unexpected message box:" << request.text;
            return QMessageBox::Ok;
        });
        window = std::make_unique<TMainFrm>(clock, power);
    }
    ~MainWindow() { MessageBox::setHandler({}); }

    TMainFrm* operator->() const { return window.get(); }
    QSystemTrayIcon* icon() const { return tray()->findChild<QSystemTrayIcon*>(); }
    TCoolTrayIcon* tray() const { return part<TCoolTrayIcon>(window.get(), "cltrycn1"); }

    bool iconDocked() const
    {
        const QSystemTrayIcon* shown = icon();
        return shown && shown->isVisible() && shown->geometry().isValid();
    }
    // Docked, and the tray has done placing it: the same place twice, a moment apart. Right after a tray
    // starts it may still move the icon it has just taken in, and a click at the first place then misses it.
    bool iconSettled() const
    {
        if (!iconDocked())
            return false;
        const QRect first = icon()->geometry();
        QTest::qWait(200);
        return iconDocked() && icon()->geometry() == first;
    }

    FakeClock clock;
    RecordingPowerOff power;
    std::unique_ptr<TMainFrm> window;
};

// Runs a tool that the test needs and returns its output; nothing when it cannot run, and says why.
inline std::optional<QString> run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10'000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(u' ') << "failed:" << process.errorString()
                             << process.readAllStandardError();
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The X server's word on a window: "IsViewable" (mapped), "IsUnMapped" (hidden), as xwininfo tells.
inline QString mapState(WId window)
{
    const QString info
        = run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), QString::number(window) }).value_or(QString());
    return QRegularExpression(QStringLiteral("Map State: (\\w+)")).match(info).captured(1);
}

// Clicks through the X server, as a user's mouse does.
inline bool click(const QPoint& global, int button, int count = 1)
{
    return run(QStringLiteral("xdotool"),
               { QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                 QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count),
                 QStringLiteral("--delay"), QStringLiteral("80"), QString::number(button) })
        .has_value();
}

// A panel (tray host or StatusNotifierItem watcher) that the test starts, stops and starts again.
class Panel
{
public:
    Panel(QString program, QStringList arguments)
        : m_program(std::move(program))
        , m_arguments(std::move(arguments))
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
    }
    ~Panel() { stop(); }

    bool start()
    {
        m_process.start(m_program, m_arguments);
        if (!m_process.waitForStarted()) {
            qWarning().noquote() << m_program << "does not start:" << m_process.errorString();
            return false;
        }
        return true;
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }

private:
    QString m_program;
    QStringList m_arguments;
    QProcess m_process;
};

// trayer, the XEmbed tray host of the tests: at the top right of the screen, 120×32 pixels.
inline QStringList trayerArguments()
{
    return { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
        QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("120"),
        QStringLiteral("--heighttype"), QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("32") };
}

// The user's two ways of sending the window away: a close request (its close button, Alt+F4, its window
// menu) and its minimize button.
enum class SendAway { CloseRequest, Minimize };

inline void addSendAwayRows()
{
    QTest::addColumn<SendAway>("how");
    QTest::newRow("close request") << SendAway::CloseRequest;
    QTest::newRow("minimize") << SendAway::Minimize;
}

inline void sendAway(TMainFrm* window, SendAway how)
{
    if (how == SendAway::CloseRequest)
        window->close();
    else
        window->showMinimized();
}

// Hidden, and Qt has seen the window lose the focus with it. Without a window manager Qt takes that in
// only a while after the X server's focus-out; a restore before then finds Qt still counting the hidden
// window as focused, and it is not made active again. A user's restore comes later than that.
inline bool hiddenAndUnfocused(TMainFrm* window)
{
    return !window->isVisible() && QGuiApplication::focusWindow() != window->windowHandle();
}

// Shown, normal, and given time to reach the screen: where every test begins.
inline bool showNormally(TMainFrm* window)
{
    window->setWindowState(Qt::WindowNoState);
    window->show();
    return QTest::qWaitForWindowExposed(window) && mapState(window->winId()) == QLatin1String("IsViewable");
}

// Sends what Qt sends when the session manager tells the program to die at logout or shutdown; true when
// the program let the session end.
inline bool endSession()
{
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    return quit.isAccepted();
}

inline bool closedAndUnmapped(TMainFrm* window)
{
    return !window->isVisible() && mapState(window->winId()) == QLatin1String("IsUnMapped");
}

} // namespace zrv::test

// QTEST_MAIN with the program's own application object, through which the session's end reaches the window.
#define ZRV_TRAY_TEST_MAIN(TestObject)                                                                       \
    int main(int argc, char* argv[])                                                                         \
    {                                                                                                        \
        zrv::Application application(argc, argv);                                                            \
        TestObject test;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
