// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the controls and components of the program and the handlers that wire them to the
// countdown and the power clock. Every described component carries its field name as its objectName.
#pragma once

#include "Countdown.h"
#include "PowerClock.h"
#include "PowerOff.h"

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
class ShutdownWarnings;
} // namespace zrv

// The time field: a time edit whose Tab key moves on to the next control.
class TDateTimePicker : public QTimeEdit
{
    Q_OBJECT
public:
    explicit TDateTimePicker(QWidget* parent = nullptr);

protected:
    bool focusNextPrevChild(bool next) override;
};

class TMainFrm : public QWidget
{
    Q_OBJECT
public:
    TMainFrm(const zrv::Clock& clock, zrv::PowerOff& power, QWidget* parent = nullptr);
    // wait: how the power thread sleeps (tests drive it with their fake clock).
    TMainFrm(
        const zrv::Clock& clock, zrv::PowerOff& power, zrv::PowerClock::Wait wait, QWidget* parent = nullptr);
    ~TMainFrm() override;

    // For the command line. armAt follows the rules of Start and answers as its boxes would (text empty
    // once armed); cancel is Stop (false when nothing was running).
    struct ArmAnswer
    {
        enum class Refusal { None, InvalidTime, AlreadyRunning, NotLater, SkippedByClockChange };
        Refusal refusal = Refusal::None;
        QString text;

        bool armed() const { return refusal == Refusal::None; }
    };
    ArmAnswer armAt(const QTime& time);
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
    void setDryRun(bool on) { m_dryRun = on; }

    const zrv::Countdown& countdown() const { return m_countdown; }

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

    // The target set by Start, as a time of day: the countdown holds it, the window only shows it.
    QTime FShutdownTime() const;

    std::string GetPlatformFamily() const;
    void EnableShutdownPrivilege();
    void ShutdownComputer();

    void createComponents();
    // The buttons and the timer follow the countdown's state from here alone.
    void applyState();
    void scheduleTick(std::int64_t ms);
    void showFigures(const zrv::Figures& figures, const std::string& text);
    void showDisplay(const QString& text);
    // The display from the countdown's status, where no tick shows it (the request and its answer).
    void showStatus();
    void showPostponeRefusal(const QString& text);
    void powerEvent(const zrv::PowerClock::Event& event);
    void canPowerOffAnswered(std::uint64_t arming, const zrv::PowerResult& result);
    void clockMovedBack();
    void showMissedTarget(int secondsLeft);
    QString missedTargetText(int secondsLeft) const;
    void closeMissedTarget();
    // The warnings before the power-off, their two actions, and the lock against idle suspend.
    void createWarnings();
    void postponeTenMinutes();
    void showRefusal(QMessageBox::Icon icon, const QString& lead, const zrv::PowerResult& result);

    const zrv::Clock& m_clock;
    zrv::PowerOff& m_power;
    zrv::Countdown m_countdown;
    QPointer<QMessageBox> m_missedBox;
    bool m_dryRun = false;
    zrv::ShutdownWarnings* m_warnings = nullptr;
    zrv::IdleInhibitor* m_inhibitor = nullptr;
    std::int64_t m_armedUtcOffsetMs = 0; // the zone's offset from UTC when the countdown was armed
    bool m_zoneChanged = false; // it differed when the target was missed
    std::uint64_t m_arming = 0; // the power clock's number for the current arming; 0: none
    std::string m_family; // learnt on the power thread at start-up
    bool m_networkStarted = false; // the notice and the update check, after the first show
    // Last: its thread calls back into the members above until it has been joined.
    std::unique_ptr<zrv::PowerClock> m_powerClock;
};

// The one main window, set as soon as its construction begins.
extern TMainFrm* MainFrm;
