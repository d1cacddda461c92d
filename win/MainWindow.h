// SPDX-License-Identifier: GPL-3.0-or-later
// The main window of the Windows program: its controls, named as the window's fields, and the handlers that
// turn their events into calls of the core and its reports into the controls' state, dispatched from one
// window procedure.
#pragma once

#include "Boxes.h"
#include "Controls.h"
#include "HandOver.h"
#include "PageOpener.h"
#include "PowerOff.h"
#include "ShutdownCore.h"
#include "StayAwake.h"
#include "TrayIcon.h"
#include "TrayWarnings.h"
#include "WindowInbox.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

namespace zrv::win {

class AutoUpgrader;
class NoticePanel;

class TMainFrm : private ShutdownCore::Listener
{
public:
    TMainFrm(const Clock& clock, PowerOff& power);
    ~TMainFrm() override;
    TMainFrm(const TMainFrm&) = delete;
    TMainFrm& operator=(const TMainFrm&) = delete;

    // Makes the window, not shown yet; false when Windows would not make it.
    bool create(HINSTANCE instance);
    void show(int showCommand);
    // --hide: straight to the notification area, or minimized where the icon cannot be added.
    void showInTray();
    // Ends the window before its message loop ran (a refused --at).
    void destroy();

    // Arms for a time of day as Start does, from the command line or a second start; no box is shown.
    struct ArmAnswer
    {
        handover::AnswerKind kind = handover::AnswerKind::Armed; // Armed or the refusal
        std::wstring text; // the refusal, in the user's language
    };
    ArmAnswer armAt(std::int64_t timeOfDayMs);
    // The window's keyboard handling (Tab between the controls, Enter on a button) for a message from the
    // loop: true when it was taken.
    bool translate(MSG& message);
    // Runs work on the window thread; from any thread, as long as the window is there.
    void post(std::function<void()> work);
    // --dry-run: the box that stands for the power-off.
    void showDryRunNotice();

private:
    struct Fonts
    {
        HFONT normal = nullptr; // the window's own: buttons, the time field
        HFONT simSun13 = nullptr; // lbl1
        HFONT simSun14Bold = nullptr; // lbl3
        HFONT display = nullptr; // lbl2

        void make(UINT dpi);
        void release();
    };

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void command(int id);
    void trayNotification(UINT event, POINT anchor);
    // The tray menu for what the countdown offers now, in the program's language.
    void preparePm1();

    // Makes the controls, in the order of the Tab key.
    void createComponents();
    // Places the controls and sets their fonts for the DPI.
    void layout(UINT dpi);
    LRESULT labelColours(HDC dc, HWND label);

    // The window's handlers, by the names of the events they serve.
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

    void N3Click();
    void N4Click();

    void ShutdownComputer();
    void terminateApplication();

    // What the core tells, on the window thread.
    void armed() override;
    void postponed() override;
    void stopped() override;
    void missed(int graceSecondsLeft, bool zoneChanged) override;
    void clockMovedBack() override;
    void requested() override;
    void accepted() override;
    void refused(const PowerResult& result) override;
    void mayBeRefused(const PowerResult& result) override;
    void postponeRefused() override;
    void attentionNeeded() override;

    // The time in the time field, as the user sees it: milliseconds since midnight, without the seconds
    // where the system's time format does not show them.
    std::optional<std::int64_t> chosenTimeOfDayMs() const;
    void showRefusal(const std::wstring& text);
    // The buttons and the timer follow the core's state from here alone.
    void applyState();
    void scheduleTick(std::int64_t ms);
    void showFigures(const Figures& figures, const std::string& text);
    // The bar's length as the core measures it; never 0, so that under a second to go the bar is full.
    std::int64_t barMaximum() const;
    void showMissedTarget(int secondsLeft);
    std::wstring missedTargetText(int secondsLeft) const;
    void showPowerRefusal(UINT icon, const std::wstring& lead, const PowerResult& result);
    void showPostponeRefusal();
    std::wstring FShutdownTime() const;

    void showInTimeField(std::int64_t timeOfDayMs);
    // Moves the target later, within the core's bound, or says why not.
    void postpone(std::int64_t ms);
    // A second start's command line, from WM_COPYDATA: checked, parsed and acted on; the answer is the
    // result.
    LRESULT handOverReceived(HWND sender, const COPYDATASTRUCT* data);
    std::optional<handover::Answer> answerHandOver(const handover::Request& request);
    // Brings the window to the front, also out of the tray.
    void raise();

    HWND m_hwnd = nullptr;
    UINT m_dpi = USER_DEFAULT_SCREEN_DPI;
    UINT m_taskbarCreated = 0;
    HWND m_lastFocus = nullptr;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    Fonts m_fonts;

    Button Button1;
    PlainControl DateTimePicker1;
    std::unique_ptr<TrayIcon> cltrycn1;
    HMENU m_trayMenu = nullptr; // the resource, whose one popup is pm1
    HMENU pm1 = nullptr;
    Label lbl1;
    Label lbl2;
    PlainControl pb1;
    Button Button2;
    std::unique_ptr<NoticePanel> WebBrowser1;
    Label lbl3;
    Button btn1;
    Button Button3;
    Button Button4;
    Button btn2;
    std::unique_ptr<PageOpener> qovpnrl1;

    const Clock& m_clock;
    PowerOff& m_power;
    Inbox m_inbox;
    std::unique_ptr<Boxes> m_boxes;
    std::unique_ptr<TrayWarnings> m_trayWarnings;
    StayAwake m_awake;
    bool m_zoneChanged = false; // the zone's offset from UTC changed between arming and the missed target
    std::unique_ptr<AutoUpgrader> m_upgrader;
    // Last: its threads post to the window until they have been joined, and it reaches the services above.
    std::unique_ptr<ShutdownCore> m_core;
};

} // namespace zrv::win
