// SPDX-License-Identifier: GPL-3.0-or-later
// Looks for a newer version of the program at start-up and, when the user agrees, installs it.
//
// The update information is an appcast (see Appcast.h) at InfoFileURL, with its detached Ed25519 signature
// at the same address with ".sig" appended; the offered file carries its own signature. Both are checked
// against the public key built into the program before anything is shown, written or run.
#pragma once

#include "Appcast.h"
#include "Fetch.h"
#include "Installer.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class QEventLoop;
class QNetworkAccessManager;
class QWidget;

class TauAutoUpgrader : public QObject
{
    Q_OBJECT
public:
    enum class VersionControl { byNumber, byDate };

    // What the upgrader tells the user about; the rest of a check passes in silence.
    enum Message {
        mAskUpgrade = 0x01, // ask before downloading a newer version (without it, it is installed unasked)
        mConnLost = 0x02, // the connection broke during the download
        mHostUnreachable = 0x04, // the update host could not be reached
        mLostFile = 0x08, // the file to download is not on the server
        mNoInfoFile = 0x10, // there is no usable update information
        mNoUpdateAvailable = 0x20, // no newer version exists
    };
    Q_DECLARE_FLAGS(Messages, Message)

    // How a check ended.
    enum class Outcome {
        Disabled, // the program was built without the update check
        NoKey, // no public key was built in, so nothing could be trusted
        Unreachable,
        NoInformation, // missing, too large, unsigned, wrongly signed or malformed information
        NoUpdate,
        Declined,
        ConnectionLost,
        TimedOut, // the download was slower than the minimum rate
        FileMissing,
        Refused, // the file's address, or a redirect on the way, is not a safe one
        Cancelled,
        BadFile, // wrong length or wrong signature
        NotOwnProgram, // the file is not this user's own copy of the running program: nothing was written
        NotWritable,
        InstallFailed,
        StartFailed, // the new version is in place but could not be started
        Restarted,
        InstalledForNextStart, // in place, but a restart was not allowed now: the next start runs it
    };
    Q_ENUM(Outcome)

    struct InfoFileSettings
    {
        QStringList Files;
        QString UpgradeMsg;
    };

    explicit TauAutoUpgrader(QWidget* owner);
    ~TauAutoUpgrader() override;

    QString VersionNumber;
    // Only byNumber is understood; a check under byDate offers nothing. VersionDate is kept for it.
    VersionControl VersionControl = VersionControl::byNumber;
    QString VersionDate;
    bool VersionDateAutoSet = true;
    QString InfoFileURL;
    // What the update information is to say for this version; the running program never reads it.
    InfoFileSettings InfoFile;
    // When set, the upgrader starts a check of its own AutoCheckDelay ms after the event loop starts.
    bool AutoCheck = false;
    int AutoCheckDelay = 1000;
    Messages ShowMessages = Messages(mAskUpgrade) | mConnLost | mLostFile;

    // Starts the check; with wait false it returns at once and the check runs on in the background. With
    // wait true it returns once the information has been judged (a newer version is being offered, or not).
    void CheckUpdate(bool wait = false);
    bool isChecking() const { return m_checking; }

    // Tests replace what is otherwise fixed: the public key (base64; the build's by default), the program
    // file that is replaced (this program by default), how long a transfer may stall, and how the new
    // program is started in this one's place (by default: started detached with this one's arguments, then
    // this program ends).
    using Restart = std::function<bool(const QString& program, const QStringList& arguments)>;
    void setPublicKey(const QString& base64) { m_publicKey = base64; }
    void setProgramPath(const QString& path) { m_programPath = path; }
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_transferTimeout = timeout; }
    void setRestart(Restart restart) { m_restart = std::move(restart); }
    // Tests: what the replaced file must be (by default the running executable, named zrv_shutdown).
    void setInstallRules(zrv::update::InstallRules rules) { m_installRules = std::move(rules); }
    // Tests shorten these: the update information must arrive within the deadline, and the file at the
    // minimum rate over each window after the first.
    void setInformationDeadline(std::chrono::milliseconds deadline) { m_informationDeadline = deadline; }
    void setMinimumRate(qint64 bytesPerSecond, std::chrono::milliseconds window)
    {
        m_minimumRate = bytesPerSecond;
        m_rateWindow = window;
    }

    // Asked after the new version is installed: may the program restart now? While it may not (a countdown
    // is armed), the new version waits for the next start and the user is told so. Unset: always.
    void setRestartAllowed(std::function<bool()> allowed) { m_restartAllowed = std::move(allowed); }

    // The download's progress dialog, with its cancel button, while a download runs.
    QProgressDialog* progressDialog() const { return m_progress; }

signals:
    void finished(TauAutoUpgrader::Outcome outcome);

private:
    void informationFetched(zrv::Fetch::Outcome outcome);
    void signatureFetched(zrv::Fetch::Outcome outcome);
    void offer(const zrv::update::AppcastItem& item);
    void download();
    void downloaded(zrv::Fetch::Outcome outcome);
    void install(const QByteArray& bytes);
    void finish(Outcome outcome);
    void tell(QMessageBox::Icon icon, const QString& text);
    void judged();
    zrv::Fetch* fetch(const QUrl& url, qint64 maxBytes);
    QString programPath() const;

    QWidget* m_owner;
    QNetworkAccessManager* m_network;
    QString m_publicKey;
    QString m_programPath;
    std::chrono::milliseconds m_transferTimeout { 30000 };
    std::chrono::milliseconds m_informationDeadline = zrv::Fetch::DefaultDeadline;
    qint64 m_minimumRate = 4 * 1024;
    std::chrono::milliseconds m_rateWindow { 30'000 };
    Restart m_restart;
    std::function<bool()> m_restartAllowed;
    zrv::update::InstallRules m_installRules;

    bool m_checking = false;
    QByteArray m_key;
    QByteArray m_information;
    zrv::update::AppcastItem m_offered;
    QPointer<zrv::Fetch> m_fetch;
    QPointer<QProgressDialog> m_progress;
    QEventLoop* m_waitLoop = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TauAutoUpgrader::Messages)
