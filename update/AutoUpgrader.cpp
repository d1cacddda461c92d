// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoUpgrader.h"

#include "UrlPolicy.h"

#include "Installer.h"
#include "MakerSite.h"
#include "MessageBox.h"
#include "Signature.h"
#include "UpdateSettings.h"
#include "Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

using zrv::Fetch;

namespace {

// A signature fetch that does not end Done leaves no signature, so signatureFetched ends the check
// as NoInformation.
constexpr qint64 MaxSignatureFileBytes = 1024;

// The new program takes this one's place: it is started with the same arguments, and this one ends
// without asking its windows (the main window refuses to close: it goes to the tray instead).
bool startInstead(const QString& program, const QStringList& arguments)
{
    // The new program starts in the current working directory. If it cannot be started, this
    // program keeps running, and returning false makes install() report StartFailed.
    if (!QProcess::startDetached(program, arguments, QDir::currentPath()))
        return false;
    // exit(0) asks the event loop to return with 0. Returning true still lets install() emit
    // finished(Restarted) before the loop returns.
    QCoreApplication::exit(0);
    return true;
}

} // namespace

// m_network stays null until the first CheckUpdate. The built-in public key can be replaced with
// setPublicKey before a check.
TauAutoUpgrader::TauAutoUpgrader(QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
    , m_network(nullptr)
    , m_publicKey(zrv::maker::updatePublicKey())
{
    // The settings are made after construction: look at them once the event loop runs.
    QTimer::singleShot(0, this, [this] {
        // What an install cut short by a crash left behind.
        if (zrv::update::CheckEnabled)
            zrv::update::removeStaleUpdateFiles(programPath(), m_installRules.programName);
        // AutoCheck and AutoCheckDelay are read only here, once the owner has had the chance to
        // set them. A negative delay is clamped to 0.
        if (AutoCheck)
            QTimer::singleShot(std::max(0, AutoCheckDelay), this, [this] { CheckUpdate(false); });
    });
}

// Destroying the upgrader while CheckUpdate(true) waits quits that nested loop. The waiting call
// then finds its QPointer null and touches nothing.
TauAutoUpgrader::~TauAutoUpgrader()
{
    if (m_waitLoop)
        m_waitLoop->quit();
}

// Each early exit goes through finish(), which resets m_checking and emits finished with the
// reason.
void TauAutoUpgrader::CheckUpdate(bool wait)
{
    // A second call while a check runs is ignored, whether or not it asked to wait.
    if (m_checking)
        return;
    m_checking = true;
    if (!zrv::update::CheckEnabled) {
        finish(Outcome::Disabled);
        return;
    }
    // A key that does not decode to exactly PublicKeyBytes ends the check as NoKey before anything
    // is fetched.
    const std::optional<QByteArray> key = zrv::update::publicKeyFromBase64(m_publicKey.toLatin1());
    if (!key) {
        finish(Outcome::NoKey);
        return;
    }
    // The decoded key is used for both checks: the information's signature and the downloaded
    // file's.
    m_key = *key;
    // Only byNumber with a well-formed VersionNumber can be compared against the appcast. For
    // example, "1.52" passes, but "1.52-beta" is not whole numbers joined by dots, so nothing is
    // offered.
    if (VersionControl != VersionControl::byNumber || !zrv::update::isVersionNumber(VersionNumber)) {
        finish(Outcome::NoUpdate);
        return;
    }
    // One network manager is created lazily and reused by later checks and by the download.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    // fetch() replaces m_fetch, so the setDeadline and start below apply to this information
    // fetch.
    connect(fetch(QUrl(InfoFileURL), zrv::update::MaxAppcastBytes), &Fetch::finished, this,
        &TauAutoUpgrader::informationFetched);
    m_fetch->setDeadline(m_informationDeadline);
    m_fetch->start();
    // If finish() has already run by now, m_checking is false and there is nothing to wait for.
    // The m_waitLoop test keeps it to a single nested loop.
    if (wait && m_checking && !m_waitLoop) {
        // The loop may end because this upgrader is being destroyed (its owner went): then nothing of it
        // may be touched afterwards.
        const QPointer<TauAutoUpgrader> self(this);
        // The loop ends through judged(), which offer() and finish() call, or through the
        // destructor.
        QEventLoop loop;
        m_waitLoop = &loop;
        loop.exec();
        // A null self means the upgrader is gone, and its m_waitLoop must not be written.
        if (self)
            m_waitLoop = nullptr;
    }
}

// An empty m_programPath, the default unless setProgramPath is called, means the running
// executable as Qt reports it.
QString TauAutoUpgrader::programPath() const
{
    return m_programPath.isEmpty() ? QCoreApplication::applicationFilePath() : m_programPath;
}

// Each handler reads bytes and status from m_fetch, so it must always be the newest fetch. Each
// fetch is parented to this upgrader and uses the shared transfer timeout.
Fetch* TauAutoUpgrader::fetch(const QUrl& url, qint64 maxBytes)
{
    // The previous fetch may be the one whose signal is running now.
    if (m_fetch)
        m_fetch->deleteLater();
    m_fetch = new Fetch(*m_network, url, maxBytes, m_transferTimeout, this);
    return m_fetch;
}

void TauAutoUpgrader::informationFetched(Fetch::Outcome outcome)
{
    // Done starts the second step at the same URL with ".sig" appended to its path. For example,
    // path /appcast.xml becomes /appcast.xml.sig, with host and query unchanged.
    if (outcome == Fetch::Outcome::Done) {
        // The information is held unverified until its signature arrives; finish() clears it.
        m_information = m_fetch->bytes();
        QUrl signatureUrl(InfoFileURL);
        signatureUrl.setPath(signatureUrl.path() + QStringLiteral(".sig"));
        connect(fetch(signatureUrl, MaxSignatureFileBytes), &Fetch::finished, this,
            &TauAutoUpgrader::signatureFetched);
        m_fetch->setDeadline(m_informationDeadline);
        m_fetch->start();
        return;
    }
    // TimedOut is reported the same way as Unreachable. Every other failure counts as no
    // information.
    if (outcome == Fetch::Outcome::Unreachable || outcome == Fetch::Outcome::TimedOut) {
        if (ShowMessages.testFlag(mHostUnreachable))
            tell(QMessageBox::Information, tr("无法连接到更新服务器。"));
        finish(Outcome::Unreachable);
        return;
    }
    if (ShowMessages.testFlag(mNoInfoFile))
        tell(QMessageBox::Information, tr("更新服务器上没有可用的更新信息。"));
    finish(Outcome::NoInformation);
}

void TauAutoUpgrader::signatureFetched(Fetch::Outcome outcome)
{
    using namespace zrv::update;
    // Nothing in the information is looked at before its signature has been checked.
    const std::optional<QByteArray> signature
        = outcome == Fetch::Outcome::Done ? signatureFromFile(m_fetch->bytes()) : std::nullopt;
    std::optional<QList<AppcastItem>> items;
    // items stays empty unless the signature verifies over exactly m_information with m_key. A
    // parse failure also leaves it empty.
    if (signature && verifySignature(m_information, *signature, m_key))
        items = parseAppcast(m_information, platformName());
    if (!items) {
        if (ShowMessages.testFlag(mNoInfoFile))
            tell(QMessageBox::Information, tr("更新服务器上没有可用的更新信息。"));
        finish(Outcome::NoInformation);
        return;
    }
    // Disallowed URLs are dropped before the newest entry is picked. A newer entry with a
    // disallowed URL therefore cannot win, and an older allowed one still can.
    items->removeIf([](const AppcastItem& item) { return !zrv::isAllowedUrl(item.url); });
    const std::optional<AppcastItem> newest = newestUpdate(*items, VersionNumber);
    if (!newest) {
        if (ShowMessages.testFlag(mNoUpdateAvailable))
            tell(QMessageBox::Information, tr("当前版本 %1 已是最新版本。").arg(VersionNumber));
        finish(Outcome::NoUpdate);
        return;
    }
    // The check stays active through the question and the download; only finish() ends it.
    offer(*newest);
}

void TauAutoUpgrader::offer(const zrv::update::AppcastItem& item)
{
    // m_offered is stored first because download() reads it. judged() then releases a waiting
    // CheckUpdate(true) before the user has answered.
    m_offered = item;
    judged();
    if (!ShowMessages.testFlag(mAskUpgrade)) {
        download();
        return;
    }
    QString text = tr("发现新版本 %1（当前版本 %2）。").arg(item.version, VersionNumber);
    if (!item.message.isEmpty())
        text += QStringLiteral("\n\n") + item.message;
    text += tr("\n\n现在下载并更新吗？");
    const zrv::MessageRequest request { QMessageBox::Question, zrv::MessageBox::applicationTitle(), text,
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
        { { QMessageBox::Yes, tr("立即更新") }, { QMessageBox::No, tr("以后再说") } }, Qt::PlainText };
    // The answer arrives later; if the upgrader is destroyed meanwhile, the callback does nothing.
    const QPointer<TauAutoUpgrader> self(this);
    zrv::MessageBox::open(m_owner, "update question", request, [self](QMessageBox::StandardButton answer) {
        if (!self)
            return;
        if (answer == QMessageBox::Yes)
            self->download();
        else
            self->finish(Outcome::Declined);
    });
}

void TauAutoUpgrader::download()
{
    // The progress range is the announced length in bytes. The same length is the fetch's byte
    // limit, and exceeding it arrives as TooLarge.
    m_progress = new QProgressDialog(tr("正在下载新版本 %1……").arg(m_offered.version), tr("取消"), 0,
        static_cast<int>(m_offered.length), m_owner);
    m_progress->setWindowTitle(zrv::MessageBox::applicationTitle());
    // With auto-close and auto-reset off, the dialog stays up at its maximum until downloaded()
    // removes it.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(0);
    // On a modal progress dialog every setValue() runs the event loop inside itself.
    m_progress->setWindowModality(Qt::NonModal);
    m_progress->setValue(0);
    m_progress->show();

    Fetch* file = fetch(m_offered.url, m_offered.length);
    // A large file has no fixed deadline: a server that sends too slowly to ever finish is given up.
    file->setDeadline(std::chrono::milliseconds(0));
    // With the defaults, fewer than 4096 × 30 = 122880 bytes in any 30 s window after the first
    // gives up.
    file->setMinimumRate(m_minimumRate, m_rateWindow);
    // Because m_progress is the context object, the connection dies with the dialog. The null test
    // covers the moment after downloaded() has cleared m_progress.
    connect(file, &Fetch::progress, m_progress, [this](qint64 received) {
        if (m_progress)
            m_progress->setValue(static_cast<int>(received));
    });
    // Cancel is forwarded to the fetch, whose finished outcome then reaches downloaded().
    connect(m_progress, &QProgressDialog::canceled, file, &Fetch::cancel);
    connect(file, &Fetch::finished, this, &TauAutoUpgrader::downloaded);
    file->start();
}

void TauAutoUpgrader::downloaded(Fetch::Outcome outcome)
{
    // m_progress is cleared first, so the progress lambda and progressDialog() no longer see the
    // dialog. Signals are blocked so the dialog going away cannot emit canceled into the fetch.
    if (m_progress) {
        QProgressDialog* progress = m_progress;
        m_progress = nullptr;
        progress->blockSignals(true);
        progress->hide();
        progress->deleteLater();
    }
    const QString unchanged = tr("\n程序没有任何改动。");
    // Every Fetch outcome ends in finish() here, except verified bytes, which install() finishes.
    switch (outcome) {
    case Fetch::Outcome::Done:
        // The exact length, and a signature over exactly these bytes, before anything is written.
        if (m_fetch->bytes().size() == m_offered.length
            && zrv::update::verifySignature(m_fetch->bytes(), m_offered.signature, m_key)) {
            install(m_fetch->bytes());
            return;
        }
        tell(QMessageBox::Warning,
            tr("下载的新版本文件与更新信息不符（大小或签名不对），已丢弃。") + unchanged);
        finish(Outcome::BadFile);
        return;
    case Fetch::Outcome::TooLarge:
        tell(QMessageBox::Warning, tr("下载的新版本文件比更新信息所说的大，已放弃。") + unchanged);
        finish(Outcome::BadFile);
        return;
    case Fetch::Outcome::TimedOut:
        tell(QMessageBox::Warning, tr("下载新版本超时：更新服务器发送得太慢，已放弃。") + unchanged);
        finish(Outcome::TimedOut);
        return;
    case Fetch::Outcome::Unreachable:
        if (ShowMessages.testFlag(mConnLost))
            tell(QMessageBox::Warning, tr("下载新版本时与更新服务器的连接中断了。") + unchanged);
        finish(Outcome::ConnectionLost);
        return;
    case Fetch::Outcome::Missing:
        if (ShowMessages.testFlag(mLostFile))
            tell(QMessageBox::Warning,
                tr("更新服务器上找不到新版本的文件（HTTP %1）。").arg(m_fetch ? m_fetch->httpStatus() : 0)
                    + unchanged);
        finish(Outcome::FileMissing);
        return;
    case Fetch::Outcome::Refused:
        tell(QMessageBox::Warning, tr("新版本的下载地址不安全，已放弃更新。") + unchanged);
        finish(Outcome::Refused);
        return;
    case Fetch::Outcome::Cancelled:
    // A Running outcome is counted as Cancelled.
    case Fetch::Outcome::Running:
        finish(Outcome::Cancelled);
        return;
    }
}

void TauAutoUpgrader::install(const QByteArray& bytes)
{
    using zrv::update::InstallResult;
    // programPath() and m_installRules, set through setProgramPath and setInstallRules, decide
    // which file replaceProgram may touch. On every status except Installed, the old file is left
    // as it was.
    const InstallResult result = zrv::update::replaceProgram(programPath(), bytes, m_installRules);
    switch (result.status) {
    case InstallResult::Status::NotOwnProgram:
        tell(QMessageBox::Warning,
            tr("无法自动更新：%1 不是当前用户自己的这个程序文件（或者程序正以 root 身份运行）。\n"
               "请通过软件包管理器更新，或者请安装本程序的人更新。\n程序没有任何改动。")
                .arg(result.target));
        finish(Outcome::NotOwnProgram);
        return;
    case InstallResult::Status::NotWritable:
        tell(QMessageBox::Warning,
            tr("无法更新：没有写入程序所在文件夹 %1 的权限。\n"
               "如果本程序是通过软件包管理器安装的，请通过软件包管理器更新。\n程序没有任何改动。")
                .arg(QFileInfo(result.target).absolutePath()));
        finish(Outcome::NotWritable);
        return;
    case InstallResult::Status::Failed:
        tell(QMessageBox::Critical, tr("无法写入新版本：%1\n程序没有任何改动。").arg(result.error));
        finish(Outcome::InstallFailed);
        return;
    case InstallResult::Status::Installed:
        break;
    }
    // An unset m_restartAllowed counts as allowed. A refusal leaves the new file in place for the
    // next start.
    if (m_restartAllowed && !m_restartAllowed()) {
        tell(QMessageBox::Information, tr("新版本已安装，将在下次启动时生效。"));
        finish(Outcome::InstalledForNextStart);
        return;
    }
    // A function set with setRestart replaces startInstead. mid(1) passes this process's arguments
    // without the program name.
    const Restart restart = m_restart ? m_restart : Restart(startInstead);
    if (!restart(result.target, QCoreApplication::arguments().mid(1))) {
        tell(QMessageBox::Warning, tr("新版本已经安装好了，但无法启动它，请手动重新启动本程序。"));
        finish(Outcome::StartFailed);
        return;
    }
    finish(Outcome::Restarted);
}

void TauAutoUpgrader::tell(QMessageBox::Icon icon, const QString& text)
{
    // One box for what the checks have to say: a later check's news takes the place of an earlier one's.
    zrv::MessageBox::open(m_owner, "update",
        { icon, zrv::MessageBox::applicationTitle(), text, QMessageBox::Ok, QMessageBox::Ok, {},
            Qt::PlainText });
}

// judged() runs both when a version is offered and when a check ends, so a waiting caller returns
// at whichever comes first. CheckUpdate itself resets m_waitLoop.
void TauAutoUpgrader::judged()
{
    if (m_waitLoop)
        m_waitLoop->quit();
}

// finish() resets the per-check state so a new CheckUpdate can start. m_fetch is deleted later
// because finish() often runs inside that fetch's own finished signal. m_offered and m_key are
// left as they are.
void TauAutoUpgrader::finish(Outcome outcome)
{
    m_checking = false;
    m_information.clear();
    if (m_fetch)
        m_fetch->deleteLater();
    judged();
    // Emitted last, so a slot that starts another check finds m_checking false.
    emit finished(outcome);
}
