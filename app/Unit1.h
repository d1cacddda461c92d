// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the controls and components of the program and the handlers that turn them into calls
// of the application core, and the core's reports into what the widgets show. Every described component
// carries its field name as its objectName.
#pragma once

#include "PowerOff.h"
#include "ShutdownCore.h"

#include <QMessageBox>
#include <QPointer>
#include <QTime>
#include <QTimeEdit>
#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class TauAutoUpgrader;
class TCoolTrayIcon;
class TQovOpenUrl;
class TSkinData;
class TWebBrowser;
namespace zrv {
class IdleInhibitor;
class PowerCheck;
class ShutdownWarnings;
class SystemBusLater;
} // namespace zrv

// The time field: a time edit whose Tab key moves on to the next control.
class TDateTimePicker : public QTimeEdit
{
    Q_OBJECT
public:
    explicit TDateTimePicker(QWidget* parent = nullptr);

signals:
    // Enter or Return, once the typed text has been taken in.
    void returnPressed();

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class TMainFrm : public QWidget, private zrv::ShutdownCore::Listener
{
    Q_OBJECT
public:
    TMainFrm(const zrv::Clock& clock, zrv::PowerOff& power, QWidget* parent = nullptr);
    // wait: how the power thread sleeps (tests drive it with their fake clock).
    TMainFrm(
        const zrv::Clock& clock, zrv::PowerOff& power, zrv::ShutdownCore::Wait wait, QWidget* parent = nullptr);
    ~TMainFrm() override;

    // The core's operations in the window's words, for Start and the command line. armAt answers as
    // Start's boxes would (text empty once armed); cancel is Stop (false when nothing was running).
    struct ArmAnswer
    {
        enum class Refusal { None, InvalidTime, AlreadyRunning, NotLater, SkippedByClockChange, TooFar };
        Refusal refusal = Refusal::None;
        QString text;

        bool armed() const { return refusal == Refusal::None; }
    };
    ArmAnswer armAt(const QTime& time);
    // The command line's --at and --in: the same checks, but a countdown that has not yet asked for the
    // power-off takes the new target; text then says from what to what.
    ArmAnswer armOrMoveAt(const QTime& time);
    ArmAnswer armOrMoveIn(std::int64_t ms);
    bool cancel();
    // Moves the target ms later (from now, in the grace period). Refused when nothing is counting, and when
    // the target would lie more than a day after the time chosen at Start: the window then says so in a
    // box that does not wait for an answer, and the text is that box's.
    struct PostponeAnswer
    {
        enum class Refusal { None, NotArmed, PastLimit };
        Refusal refusal = Refusal::None;
        QString text;

        bool postponed() const { return refusal == Refusal::None; }
    };
    PostponeAnswer postpone(std::int64_t ms);

    struct Status
    {
        bool armed = false; // counting, in the grace period, or the power-off requested
        QTime target; // the target the countdown holds, postponed or not
        QString line; // what --status prints and Status() answers
    };
    Status status() const;

    // --dry-run: the power-off is only shown, so once its request has been answered the countdown ends as
    // Stop ends it, rather than waiting for a machine that stays on.
    // The title and the tray's tooltip say so, for a trial run must never pass for the real thing.
    void setDryRun(bool on);

    const zrv::ShutdownCore& core() const { return *m_core; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* Button1;
    TDateTimePicker* DateTimePicker1;
    TCoolTrayIcon* cltrycn1;
    QMenu* pm1;
    QAction* N1;
    QAction* N2;
    // Shown in the tray's menu while a countdown is armed: the notification's own postpone and cancel.
    QAction* trayPostpone;
    QAction* trayCancel;
    QLabel* lbl1;
    QTimer* tmr;
    QLabel* lbl2;
    QProgressBar* pb1;
    QPushButton* Button2;
    TWebBrowser* WebBrowser1;
    QLabel* lbl3;
    QPushButton* btn1;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* btn2;
    TQovOpenUrl* qovpnrl1;
    TauAutoUpgrader* auAutoUpgrader1;
    TSkinData* SkinData1;

    void Button1Click();
    void N1Click();
    void FormCloseQuery(bool& CanClose);
    void cltrycn1DblClick();
    void N2Click();
    void tmrTimer();
    void FormCreate();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void btn2Click();
    void btn1Click();

    // The target the core holds, as a time of day: the window only shows it.
    QTime FShutdownTime() const;

    std::string GetPlatformFamily() const;
    void ShutdownComputer();

    void createComponents();
    ArmAnswer answerOf(zrv::ShutdownCore::ArmRefusal refusal, const QString& shownTime) const;
    // What the status line calls the target now.
    QString targetText() const;
    QString movedText(bool wasArmed, const QString& before) const;
    // The buttons and the timer follow the core's state from here alone.
    void applyState();
    void scheduleTick(std::int64_t ms);
    void showFigures(const zrv::Figures& figures, const std::string& text);
    void showDisplay(const QString& text);
    // The display from the core's status, where no tick shows it (the request and its answer).
    void showStatus();
    // The tray icon's tooltip says what is armed: the status line, set only when its text changes.
    void showTrayStatus();
    void showPostponeRefusal(const QString& text);
    QString postponeRefusalText() const;
    QString missedTargetText(int secondsLeft) const;
    void showMissedTarget(int secondsLeft);
    void closeMissedTarget();
    // The services the core reaches on Linux: the warnings, the last-minute check and the idle lock.
    void createServices();
    void showRefusal(QMessageBox::Icon icon, const QString& lead, const zrv::PowerResult& result);

    // What the core reports.
    void armed() override;
    void postponed() override;
    void stopped() override;
    void missed(int graceSecondsLeft, bool zoneChanged) override;
    void clockMovedBack() override;
    void requested() override;
    void accepted() override;
    void refused(const zrv::PowerResult& result) override;
    void mayBeRefused(const zrv::PowerResult& result) override;
    void postponeRefused() override;
    void attentionNeeded() override;

    const zrv::Clock& m_clock;
    QPointer<QMessageBox> m_missedBox;
    bool m_dryRun = false;
    QString m_trayStatus;
    bool m_zoneChanged = false; // the zone's offset changed between arming and the missed target
    bool m_networkStarted = false; // the notice and the update check, after the first show
    zrv::ShutdownWarnings* m_warnings = nullptr;
    zrv::PowerCheck* m_outlook = nullptr;
    zrv::IdleInhibitor* m_inhibitor = nullptr;
    // Its thread calls back into the window until it has been joined.
    std::unique_ptr<zrv::SystemBusLater> m_systemBus;
    // Last: its threads report to the window until they have been joined.
    std::unique_ptr<zrv::ShutdownCore> m_core;
};
