// SPDX-License-Identifier: GPL-3.0-or-later
// "The old version" in the end-to-end update test: a window that refuses to close, as the main window does,
// with the upgrader set up as the main window sets it up, except that the update information and its key
// come from the command line (a test server on this machine), and that every question is answered yes.
// Any other message is printed as "message: TEXT" on standard error, and a check that ends without a
// restart exits with 2, naming its outcome.
//
//   update_standin INFO-URL PUBLIC-KEY MARKER
//
// ZRV_STANDIN_PROGRAM names the file to replace instead of this program's own (a path that is not it);
// ZRV_STANDIN_KILL_BEFORE_RENAME=1 kills this process between writing the new version and putting it in
// place, as a crash or a power cut would.
#include "AutoUpgrader.h"
#include "MessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMetaEnum>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>

namespace {

class TrayWindow : public QWidget
{
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s INFO-URL PUBLIC-KEY MARKER\n", argv[0]);
        return 64;
    }
    zrv::MessageBox::setHandler([](const zrv::MessageRequest& request) {
        if (request.icon == QMessageBox::Question)
            return QMessageBox::Yes;
        std::fprintf(stderr, "message: %s\n", qPrintable(request.text));
        return QMessageBox::Ok;
    });

    TrayWindow window;
    auto* upgrader = new TauAutoUpgrader(&window);
    upgrader->VersionNumber = QStringLiteral("1.52");
    upgrader->VersionControl = TauAutoUpgrader::VersionControl::byNumber;
    upgrader->InfoFileURL = QString::fromLocal8Bit(argv[1]);
    upgrader->setPublicKey(QString::fromLocal8Bit(argv[2]));
    if (qEnvironmentVariableIsSet("ZRV_STANDIN_PROGRAM"))
        upgrader->setProgramPath(qEnvironmentVariable("ZRV_STANDIN_PROGRAM"));
    if (qEnvironmentVariable("ZRV_STANDIN_KILL_BEFORE_RENAME") == u"1") {
        zrv::update::InstallRules rules;
        rules.beforeRename = [] { std::raise(SIGKILL); };
        upgrader->setInstallRules(rules);
    }
    QObject::connect(upgrader, &TauAutoUpgrader::finished, [](TauAutoUpgrader::Outcome outcome) {
        if (outcome == TauAutoUpgrader::Outcome::Restarted)
            return;
        std::fprintf(stderr, "the check ended with %s\n",
            QMetaEnum::fromType<TauAutoUpgrader::Outcome>().valueToKey(static_cast<int>(outcome)));
        QCoreApplication::exit(2);
    });
    QTimer::singleShot(60000, [] {
        std::fprintf(stderr, "no update within a minute\n");
        QCoreApplication::exit(4);
    });
    window.show();
    upgrader->CheckUpdate(false);
    return QApplication::exec();
}
