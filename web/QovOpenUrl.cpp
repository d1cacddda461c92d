// SPDX-License-Identifier: GPL-3.0-or-later
#include "QovOpenUrl.h"

#include "MessageBox.h"

#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

namespace {

// What Qt's own opener tries when there is no xdg-open, in its order: $DEFAULT_BROWSER or $BROWSER (one
// program), the desktop's opener, a few browsers by name. Qt would start the one it finds with the
// program's terminal as its own.
QString browserWithoutXdgOpen()
{
    QStringList candidates;
    QByteArray variable = qgetenv("DEFAULT_BROWSER");
    if (variable.isEmpty())
        variable = qgetenv("BROWSER");
    if (!variable.isEmpty())
        candidates << QString::fromLocal8Bit(variable);
    const QList<QByteArray> desktops = qgetenv("XDG_CURRENT_DESKTOP").toUpper().split(':');
    if (desktops.contains("KDE"))
        candidates << QStringLiteral("kde-open5");
    if (desktops.contains("GNOME"))
        candidates << QStringLiteral("gnome-open");
    candidates << QStringLiteral("google-chrome") << QStringLiteral("firefox") << QStringLiteral("mozilla")
               << QStringLiteral("opera");
    for (const QString& candidate : candidates) {
        const QString found = QStandardPaths::findExecutable(candidate);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// What the launcher and the browser it starts print is theirs, not for the program's terminal.
void keepOffTheTerminal(QProcess& process)
{
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
}

} // namespace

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
        // Without xdg-open the launcher may be the browser itself, which must outlive the program: it is
        // started apart from it, and whether it shows the page is its own affair.
        QProcess browser;
        keepOffTheTerminal(browser);
        browser.setProgram(browserWithoutXdgOpen());
        browser.setArguments({ QString::fromLatin1(url.toEncoded()) });
        if (browser.program().isEmpty() || !browser.startDetached())
            cannotOpen(url);
        return;
    }
    auto* process = new QProcess(this);
    keepOffTheTerminal(*process);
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
