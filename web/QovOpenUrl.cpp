// SPDX-License-Identifier: GPL-3.0-or-later
#include "QovOpenUrl.h"

#include "MessageBox.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

TQovOpenUrl::TQovOpenUrl(QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
{
}

void TQovOpenUrl::OpenUrl(const QUrl& url)
{
    // The launcher Qt itself would pick first. Qt starts it detached and counts any start as success, but
    // xdg-open that finds no browser exits non-zero ("no method available"): run it ourselves and look at
    // its exit. It may also run until the browser it started ends, so nothing waits for it; if it still
    // runs when the program ends, only the launcher goes, not the browser.
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty()) {
        // Qt's other choices: $DEFAULT_BROWSER, $BROWSER, a few browsers by name.
        if (!QDesktopServices::openUrl(url))
            cannotOpen(url);
        return;
    }
    auto* process = new QProcess(this);
    // What the launcher and the browser it starts print is theirs, not for the program's terminal.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [this, process, url](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status != QProcess::NormalExit || exitCode != 0)
            cannotOpen(url);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, url](QProcess::ProcessError error) {
        // Only a launcher that never started ends here; the others end in finished().
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        cannotOpen(url);
    });
    process->start(launcher, { QString::fromLatin1(url.toEncoded()) });
}

void TQovOpenUrl::cannotOpen(const QUrl& url)
{
    zrv::MessageBox::error(m_owner, tr("无法打开网页 %1：没有找到可以打开网页的浏览器。").arg(url.toDisplayString()));
}
