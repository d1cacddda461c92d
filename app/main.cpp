// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "CommandLine.h"
#include "ExitGuard.h"
#include "FontWarmUp.h"
#include "InstanceService.h"
#include "MessageBox.h"
#include "Notifications.h"
#include "ProgramVersion.h"
#include "SecondStart.h"
#include "SessionBusChannel.h"
#include "SessionBusProbe.h"
#include "Translations.h"
#include "Unit1.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

using zrv::cli::Request;

QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Without a display the window's application object is not made at all: the user is told that a
// graphical session is needed, which says more than Qt's failing platform plugin.
bool hasDisplay(int argc, char* argv[])
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Qt's own -platform option chooses the platform as QT_QPA_PLATFORM does.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return true;
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return true;
#endif
}

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

QtMessageHandler messagesBeforeWindow = nullptr;

// Qt aborts when its platform plugin cannot start (an unknown -platform, a display that cannot be
// opened). That is no crash of the program: it is said plainly, after Qt's own account, and ends with
// the status for "no graphical session for the window".
void endOnPlatformFailure(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        messagesBeforeWindow(type, context, message);
        return;
    }
    static constexpr const char* NoPlatform = QT_TRANSLATE_NOOP("Main",
        "zrv_shutdown 无法打开窗口：Qt 的图形平台没能启动。请检查 DISPLAY、WAYLAND_DISPLAY、QT_QPA_PLATFORM "
        "和 -platform 选项。\n");
    const QString account = message.endsWith(QLatin1Char('\n')) ? message : message + QLatin1Char('\n');
    print(stderr, account + zrv::i18n::translateEarly("Main", NoPlatform));
    std::_Exit(zrv::cli::Failed);
}

// Made while endOnPlatformFailure stands in for Qt's fatal messages; any later one is a fault of the
// program and aborts as usual.
std::unique_ptr<QCoreApplication> makeApplication(bool window, int& argc, char* argv[])
{
    if (!window)
        return std::make_unique<QCoreApplication>(argc, argv);
    messagesBeforeWindow = qInstallMessageHandler(endOnPlatformFailure);
    auto application = std::make_unique<zrv::Application>(argc, argv);
    qInstallMessageHandler(messagesBeforeWindow);
    return application;
}

int finish(const zrv::instance::Outcome& outcome)
{
    print(stdout, outcome.output);
    print(stderr, outcome.error);
    return outcome.exitStatus;
}

int finish(const zrv::CommandOutcome& outcome)
{
    print(stdout, QString::fromStdString(outcome.output));
    print(stderr, QString::fromStdString(outcome.error));
    return outcome.exitStatus;
}

// --dry-run: everything as usual up to the target, where the user sees what would have happened instead
// of the machine going down.
class DryRunPowerOff final : public zrv::PowerOff
{
public:
    // The box's parent; the window is made after its power-off.
    void setWindow(QWidget* window) { m_window = window; }

    std::string family() override { return "dry-run"; }
    zrv::PowerResult canPowerOff() override { return zrv::PowerResult::success(); }
    void prepare() override { }

    zrv::PowerResult requestPowerOff() override
    {
        const QDBusMessage notify = zrv::notifications::notifyCall(zrv::MessageBox::applicationTitle(), 0,
            QCoreApplication::translate("PowerOff", zrv::ShutdownMessage));
        QDBusConnection::sessionBus().send(notify);
        // The request may come from another thread than the window's.
        QMetaObject::invokeMethod(
            qApp,
            [window = m_window] {
                zrv::MessageBox::open(window, "dry run",
                    { QMessageBox::Information, zrv::MessageBox::applicationTitle(),
                        QCoreApplication::translate("Main", "此时将会关机（试运行）"), QMessageBox::Ok,
                        QMessageBox::Ok, {} });
            },
            Qt::QueuedConnection);
        return zrv::PowerResult::success();
    }

private:
    QPointer<QWidget> m_window;
};

// Brings the window back as the tray's "还原主窗口" does: also out of the tray, or from being minimized.
void raise(QWidget& window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

// What the single-instance service does to the window.
zrv::instance::CountdownControl controlOf(TMainFrm& window)
{
    zrv::instance::CountdownControl control;
    // A countdown already armed takes the new target; the answer then says from what to what.
    const auto answerOf = [&window](const TMainFrm::ArmAnswer& answer) {
        if (!answer.armed())
            return zrv::instance::ArmAnswer { zrv::cli::Refused, answer.text };
        return zrv::instance::ArmAnswer { zrv::cli::Success,
            answer.text.isEmpty() ? window.status().line : answer.text };
    };
    control.arm = [&window, answerOf](QTime at) { return answerOf(window.armOrMoveAt(at)); };
    control.armIn = [&window, answerOf](qint64 ms) { return answerOf(window.armOrMoveIn(ms)); };
    control.cancel = [&window] { return window.cancel(); };
    control.status = [&window] { return window.status().line; };
    control.raise = [&window] { raise(window); };
    return control;
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt keeps registered types in a registry made on first use. Made here, before Qt's D-Bus thread, it
    // outlives that thread at exit; otherwise the thread may still deliver its last message after the
    // registry is gone ("Trying to construct an instance of an invalid type" on stderr).
    qRegisterMetaType<QDBusMessage>();

    using Command = Request::Command;
    // A first look at the command line picks the application object: only a start may open the window.
    // A usage error may be one of Qt's own options, which the window's application object takes out.
    const Command asked = zrv::cli::parse(argumentsOf(argc, argv)).command;
    const bool mayOpenWindow
        = (asked == Command::Start || asked == Command::UsageError) && hasDisplay(argc, argv);
    // Qt connects to the session bus on the window thread and waits there without a limit; so do its
    // tray and accessibility code. A bus daemon that has stopped would hold every start, so it is asked
    // first, with a limit, before the application object is made; if it keeps silent, the program does
    // without it altogether.
    using zrv::instance::BusAnswer;
    const bool sessionBusSilent = asked != Command::Help && asked != Command::Version
        && zrv::instance::probeSessionBus() == BusAnswer::Silent;
    if (sessionBusSilent)
        zrv::instance::shutOutSessionBus();
    const int probeSeconds = static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(zrv::instance::SessionBusProbeLimit).count());
    // While counting, the window repaints a few pixels once a second. Sent to the X server as shared
    // memory, each repaint comes back as a completion event that wakes the program a second and a third
    // time; plain transfers cost nothing that matters at this size.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    std::optional<zrv::FontWarmUp> fonts;
    if (mayOpenWindow)
        fonts.emplace();
    const std::unique_ptr<QCoreApplication> application = makeApplication(mayOpenWindow, argc, argv);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(zrv::ProgramVersion));
    zrv::i18n::installTranslations(*application);
    // The program's name in its user's language, not its file's: Qt shows the application name where the
    // desktop names the program, such as the tray item's Title (the panel's list of its hidden icons) and
    // the application in the accessibility tree. Nothing of the program's is found under this name: the
    // command line prints "zrv_shutdown" itself, the bus name and the notifications' desktop entry are
    // the application id, and the program keeps no settings in Qt's per-application places. On X11 the
    // window's WM_CLASS keeps the file's name as its instance, which the desktop entry's StartupWMClass
    // names.
    QCoreApplication::setApplicationName(zrv::MessageBox::applicationTitle());

    // Parsed again now that the translators are in: the parser's messages are translated as they are made.
    const Request request = zrv::cli::parse(QCoreApplication::arguments());
    switch (request.command) {
    case Command::Help:
        print(stdout, zrv::cli::helpText(QStringLiteral("zrv_shutdown")));
        return zrv::cli::Success;
    case Command::Version:
        print(stdout, zrv::cli::versionText());
        return zrv::cli::Success;
    case Command::UsageError:
        print(stderr,
            request.error + QLatin1Char('\n')
                + QCoreApplication::translate("Main", "用“zrv_shutdown --help”查看用法。")
                + QLatin1Char('\n'));
        return zrv::cli::Refused;
    case Command::Status:
    case Command::Cancel: {
        if (sessionBusSilent)
            return finish(zrv::instance::silentBusOutcome(probeSeconds));
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            print(stderr, zrv::instance::noBusNotice(bus.lastError().message()));
        zrv::instance::SessionBusChannel channel(bus, nullptr, request);
        return finish(zrv::askRunning(channel, request.command == Command::Cancel));
    }
    case Command::Start:
        break;
    }

    zrv::instance::InstanceService service;
    zrv::instance::SessionBusChannel channel(QDBusConnection::sessionBus(), &service, request,
        sessionBusSilent ? std::optional<int>(probeSeconds) : std::nullopt);
    const zrv::StartDecision start = zrv::decideStart(channel, request.arms());
    if (start.next == zrv::StartDecision::Next::End)
        return finish(start.outcome);
    if (!mayOpenWindow) {
        print(stderr,
            QCoreApplication::translate("Main",
                "zrv_shutdown 需要图形会话才能打开窗口，但没有找到显示（DISPLAY 或 WAYLAND_DISPLAY）。\n"));
        return zrv::cli::Failed;
    }
    print(stderr, QString::fromStdString(start.notice));
    // The desktop entry's name, so that the desktop finds the program's icon and name for its windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.zorvat.zrv_shutdown"));

    fonts.reset(); // the window's first text needs them

    zrv::SystemClock clock;
    DryRunPowerOff* dryRun = nullptr;
    std::unique_ptr<zrv::PowerOff> power;
    if (request.dryRun)
        power = std::unique_ptr<zrv::PowerOff>(dryRun = new DryRunPowerOff);
    else
        power = zrv::createSystemPowerOff();
    TMainFrm window(clock, *power);
    if (dryRun) {
        dryRun->setWindow(&window);
        window.setDryRun(true);
    }
    service.setControl(controlOf(window));
    if (request.arms()) {
        const zrv::instance::ArmAnswer answer
            = request.at ? controlOf(window).arm(*request.at) : controlOf(window).armIn(*request.inMs);
        if (answer.status != zrv::cli::Success) {
            print(stderr, answer.message + QLatin1Char('\n'));
            // The window has already asked for its notice page: its host look-up must not hold the end.
            zrv::endWithin(std::chrono::milliseconds(300), answer.status);
            return answer.status;
        }
    }
    if (request.hide)
        window.showMinimized(); // the tray takes a minimized window in, where there is a tray to show it
    else
        window.show();
    const int exitCode = QApplication::exec();
    zrv::endWithin(std::chrono::milliseconds(300), exitCode); // a hung DNS look-up must not hold the end
    return exitCode;
}
