// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindow.h"

#include "AutoUpgrader.h"
#include "ControlIds.h"
#include "MakerSite.h"
#include "NoticePanel.h"
#include "ProgramInfo.h"
#include "StatusText.h"
#include "Text.h"
#include "Translation.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>

namespace zrv::win {

namespace {

constexpr UINT_PTR TickTimer = 1;
// The client area at 96 dpi; the controls' places are given in it.
constexpr SIZE ClientSize { 525, 264 };
constexpr POINT WindowPlace { 382, 220 };
constexpr DWORD WindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

const COLORREF Red = RGB(255, 0, 0);
const COLORREF Blue = RGB(0, 0, 255);

// The per-monitor DPI calls of Windows 10, looked up so that the program still starts where they are missing.
template <typename Function>
Function user32Function(const char* name)
{
    const FARPROC found = ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

UINT dpiOf(HWND window)
{
    static const auto getDpiForWindow = user32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    if (getDpiForWindow)
        return getDpiForWindow(window);
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

SIZE outerSize(UINT dpi)
{
    static const auto adjustForDpi
        = user32Function<BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    RECT rect { 0, 0, scaled(ClientSize.cx, dpi), scaled(ClientSize.cy, dpi) };
    if (adjustForDpi)
        adjustForDpi(&rect, WindowStyle, FALSE, 0, dpi);
    else
        ::AdjustWindowRectEx(&rect, WindowStyle, FALSE, 0);
    return { rect.right - rect.left, rect.bottom - rect.top };
}

HFONT makeFont(const wchar_t* face, int pixels, bool bold, UINT dpi)
{
    return ::CreateFontW(-scaled(pixels, dpi), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
        DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, face);
}

// The width a text takes in a font, in pixels.
int textWidth(HWND window, HFONT font, const std::wstring& text)
{
    const HDC dc = ::GetDC(window);
    const HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size {};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return size.cx;
}

HICON loadIcon(int size)
{
    return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ZRV_ICON_ID), IMAGE_ICON,
        size, size, LR_DEFAULTCOLOR));
}

} // namespace

void TMainFrm::Fonts::make(UINT dpi)
{
    // The look was made with these fonts; where Chinese is missing from them, Windows links in its CJK font.
    normal = makeFont(L"Microsoft Sans Serif", 11, false, dpi);
    simSun13 = makeFont(L"宋体", 13, false, dpi);
    simSun14Bold = makeFont(L"宋体", 14, true, dpi);
    display = makeFont(L"Microsoft Sans Serif", 24, true, dpi);
}

void TMainFrm::Fonts::release()
{
    for (HFONT font : { normal, simSun13, simSun14Bold, display }) {
        if (font)
            ::DeleteObject(font);
    }
    *this = {};
}

TMainFrm::TMainFrm(const Clock& clock, PowerOff& power)
    : m_clock(clock)
    , m_power(power)
{
}

TMainFrm::~TMainFrm()
{
    m_core.reset();
    if (m_hwnd)
        ::DestroyWindow(m_hwnd);
    m_fonts.release();
    if (m_trayMenu)
        ::DestroyMenu(m_trayMenu);
    for (HICON icon : { m_bigIcon, m_smallIcon }) {
        if (icon)
            ::DestroyIcon(icon);
    }
}

bool TMainFrm::create(HINSTANCE instance)
{
    m_bigIcon = loadIcon(::GetSystemMetrics(SM_CXICON));
    m_smallIcon = loadIcon(::GetSystemMetrics(SM_CXSMICON));
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = m_bigIcon;
    windowClass.hIconSm = m_smallIcon;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = MainWindowClass;
    if (!::RegisterClassExW(&windowClass))
        return false;
    const SIZE size = outerSize(USER_DEFAULT_SCREEN_DPI);
    if (!::CreateWindowExW(0, MainWindowClass, tr(ProgramTitle).c_str(), WindowStyle, WindowPlace.x,
            WindowPlace.y, size.cx, size.cy, nullptr, nullptr, instance, this))
        return false;
    return true;
}

void TMainFrm::show(int showCommand)
{
    ::ShowWindow(m_hwnd, showCommand);
    ::UpdateWindow(m_hwnd);
}

void TMainFrm::showInTray()
{
    if (!cltrycn1->show())
        ::ShowWindow(m_hwnd, SW_SHOWMINNOACTIVE);
}

void TMainFrm::destroy()
{
    if (m_hwnd)
        ::DestroyWindow(m_hwnd);
}

void TMainFrm::post(std::function<void()> work)
{
    if (m_inbox)
        m_inbox->post(std::move(work));
}

void TMainFrm::showDryRunNotice()
{
    m_boxes->show(
        { Boxes::Kind::DryRun, tr(ProgramTitle), tr(L"此时将会关机（试运行）"), MB_OK | MB_ICONINFORMATION });
}

bool TMainFrm::translate(MSG& message)
{
    if (!m_hwnd)
        return false;
    // Enter presses the focused button, as Space does. A window that is not a dialog has no default button
    // for the dialog manager to press.
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && ::GetParent(message.hwnd) == m_hwnd) {
        wchar_t name[16] {};
        ::GetClassNameW(message.hwnd, name, 16);
        if (std::wstring_view(name) == L"Button" || std::wstring_view(name) == L"BUTTON") {
            ::SendMessageW(message.hwnd, BM_CLICK, 0, 0);
            return true;
        }
    }
    // The rich edit of the notice keeps Tab for itself, as a text field would; read-only, it has no use for
    // it, and the focus moves on as from any other control.
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && WebBrowser1 && message.hwnd == WebBrowser1->hwnd()) {
        const bool back = ::GetKeyState(VK_SHIFT) < 0;
        if (const HWND next = ::GetNextDlgTabItem(m_hwnd, message.hwnd, back))
            ::SetFocus(next);
        return true;
    }
    return ::IsDialogMessageW(m_hwnd, &message);
}

LRESULT CALLBACK TMainFrm::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<TMainFrm*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        self = static_cast<TMainFrm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->m_hwnd = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);
    const LRESULT result = self->handle(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->m_hwnd = nullptr;
    }
    return result;
}

LRESULT TMainFrm::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        m_inbox = std::make_shared<WindowInbox>(m_hwnd);
        m_boxes = std::make_unique<Boxes>(m_hwnd, m_inbox);
        m_taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
        createComponents();
        layout(dpiOf(m_hwnd));
        FormCreate();
        return 0;
    case WM_COMMAND:
        // Buttons report BN_CLICKED (0), and so do menu items.
        if (HIWORD(wParam) == BN_CLICKED)
            command(LOWORD(wParam));
        return 0;
    case WM_TIMER:
        if (wParam == TickTimer) {
            ::KillTimer(m_hwnd, TickTimer);
            tmrTimer();
        }
        return 0;
    case WindowInbox::Message:
        m_inbox->run();
        return 0;
    case TrayMessage:
        trayNotification(LOWORD(lParam), { GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam) });
        return 0;
    case WM_COPYDATA:
        return handOverReceived(
            reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_ACTIVATE:
        // The control that had the focus gets it back when the window is active again.
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (const HWND focus = ::GetFocus(); focus && ::IsChild(m_hwnd, focus))
                m_lastFocus = focus;
        }
        break;
    case WM_SETFOCUS:
        ::SetFocus(m_lastFocus && ::IsWindowEnabled(m_lastFocus) ? m_lastFocus : Button1.hwnd());
        return 0;
    case WM_CTLCOLORSTATIC:
        return labelColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
            cltrycn1->MinimizeMainWindow();
            return 0;
        }
        break;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED && cltrycn1)
            cltrycn1->minimized();
        return 0;
    case WM_CLOSE: {
        bool canClose = true;
        FormCloseQuery(canClose);
        if (canClose)
            ::DestroyWindow(m_hwnd);
        return 0;
    }
    case WM_QUERYENDSESSION:
        // The program never holds up a logout or a shutdown; a countdown it drops is the user's doing.
        return TRUE;
    case WM_ENDSESSION:
        if (wParam)
            ::DestroyWindow(m_hwnd);
        return 0;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(m_hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
            suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        layout(HIWORD(wParam));
        return 0;
    }
    case WM_NOTIFY:
        if (WebBrowser1 && reinterpret_cast<const NMHDR*>(lParam)->hwndFrom == WebBrowser1->hwnd())
            return WebBrowser1->notified(reinterpret_cast<const NMHDR*>(lParam));
        break;
    case WM_DESTROY:
        // Nothing the program started may reach the window from here on: boxes that the end closes give no
        // answer, the power thread's news and finished downloads are dropped.
        m_boxes->closeAll();
        m_inbox->close();
        ::KillTimer(m_hwnd, TickTimer);
        // A countdown ends with the window, and the core reaches none of the window's parts any more.
        m_core->cancel();
        m_core->setListener(nullptr);
        m_core->setServices(nullptr, nullptr, nullptr);
        m_trayWarnings.reset();
        cltrycn1.reset();
        ::PostQuitMessage(0);
        return 0;
    default:
        if (message == m_taskbarCreated && m_taskbarCreated != 0) {
            cltrycn1->addAgain();
            return 0;
        }
        break;
    }
    return ::DefWindowProcW(m_hwnd, message, wParam, lParam);
}

void TMainFrm::command(int id)
{
    switch (id) {
    case ControlId::Button1:
        Button1Click();
        break;
    case ControlId::Button2:
        Button2Click();
        break;
    case ControlId::Button3:
        Button3Click();
        break;
    case ControlId::Button4:
        Button4Click();
        break;
    case ControlId::btn1:
        btn1Click();
        break;
    case ControlId::btn2:
        btn2Click();
        break;
    case MenuId::N1:
        N1Click();
        break;
    case MenuId::N2:
        N2Click();
        break;
    case MenuId::N3:
        N3Click();
        break;
    case MenuId::N4:
        N4Click();
        break;
    default:
        break;
    }
}

void TMainFrm::trayNotification(UINT event, POINT anchor)
{
    switch (event) {
    case WM_CONTEXTMENU:
        preparePm1();
        cltrycn1->popUpMenu(anchor);
        break;
    // The warning's balloon has no buttons: a click on it brings the window, where Stop is.
    case NIN_BALLOONUSERCLICK:
        cltrycn1->RestoreMainWindow();
        break;
    // A double click comes as NIN_SELECT and WM_LBUTTONDBLCLK: only the latter restores, so that a single
    // click does nothing, as before. The keyboard's Enter on the icon counts as the double click.
    case WM_LBUTTONDBLCLK:
    case NIN_KEYSELECT:
        cltrycn1DblClick();
        break;
    default:
        break;
    }
}

void TMainFrm::createComponents()
{
    // Made in the order of the Tab key: Start, Stop, time field, Donate, Exit, (bar), Visit, Help, notice.
    Button1.create(m_hwnd, ControlId::Button1, tr(L"开  始"), 328, 40);
    Button2.create(m_hwnd, ControlId::Button2, tr(L"停  止"), 424, 40);
    Button2.setEnabled(false);
    DateTimePicker1.create(m_hwnd, ControlId::DateTimePicker1, DATETIMEPICK_CLASSW,
        WS_TABSTOP | DTS_TIMEFORMAT | DTS_UPDOWN, L"", { 136, 48, 136 + 89, 48 + 25 });
    btn1.create(m_hwnd, ControlId::btn1, tr(L"捐助我们"), 328, 80);
    Button3.create(m_hwnd, ControlId::Button3, tr(L"退出程序"), 424, 80);
    // Holds its place in the order of the Tab key, but takes no focus.
    pb1.create(m_hwnd, ControlId::pb1, PROGRESS_CLASSW, PBS_SMOOTH, L"", { 32, 88, 32 + 281, 88 + 17 });
    ::SendMessageW(pb1.hwnd(), PBM_SETRANGE32, 0, 100);
    ::SendMessageW(pb1.hwnd(), PBM_SETPOS, 0, 0);
    btn2.create(m_hwnd, ControlId::btn2, tr(L"访问Zorvat"), 328, 120);
    Button4.create(m_hwnd, ControlId::Button4, tr(L"使用帮助"), 424, 120);
    WebBrowser1 = std::make_unique<NoticePanel>(m_inbox);
    WebBrowser1->create(m_hwnd, ControlId::WebBrowser1, { 16, 160, 16 + 495, 160 + 96 });
    lbl3.create(m_hwnd, ControlId::lbl3, tr(L"提示:点击最小化或关闭可以将本窗口最小化到系统托盘图标哟!"),
        { 32, 16, 32 + 421, 16 + 14 }, Red);
    lbl1.create(m_hwnd, ControlId::lbl1, tr(L"请选择关机时间:"), { 32, 48, 32 + 98, 48 + 13 });
    lbl2.create(m_hwnd, ControlId::lbl2, L"00:00:00", { 112, 112, 112 + 99, 112 + 29 }, Blue);

    preparePm1();
    cltrycn1 = std::make_unique<TrayIcon>(m_hwnd, TrayIconId, TrayMessage, m_smallIcon, pm1);
    qovpnrl1 = std::make_unique<PageOpener>(m_inbox, *m_boxes);
    WebBrowser1->setLinkOpener([this](const std::wstring& url) { qovpnrl1->OpenUrl(url); });

    // The core reports through the inbox: the window learns of the request and its result whenever its
    // thread is free, while the request itself never waits for it. What comes after the window has gone is
    // dropped with the closed inbox.
    m_trayWarnings = std::make_unique<TrayWarnings>(*cltrycn1);
    m_core = std::make_unique<ShutdownCore>(
        m_clock, m_power, [inbox = m_inbox](std::function<void()> call) { inbox->post(std::move(call)); });
    m_core->setListener(this);
    // Windows has no word ahead of the request about what might refuse it: no outlook.
    m_core->setServices(m_trayWarnings.get(), nullptr, &m_awake);
}

void TMainFrm::layout(UINT dpi)
{
    m_dpi = dpi;
    m_fonts.release();
    m_fonts.make(dpi);
    for (Control* control : { static_cast<Control*>(&Button1), static_cast<Control*>(&Button2),
             static_cast<Control*>(&DateTimePicker1), static_cast<Control*>(&btn1),
             static_cast<Control*>(&Button3), static_cast<Control*>(&btn2), static_cast<Control*>(&Button4) })
        control->setFont(m_fonts.normal);
    WebBrowser1->setFont(m_fonts.normal);
    lbl1.setFont(m_fonts.simSun13);
    lbl3.setFont(m_fonts.simSun14Bold);
    lbl2.setFont(m_fonts.display);
    // Where the display's font is wider than the one it was laid out with, it grows rather than clip.
    const int needed = ::MulDiv(textWidth(m_hwnd, m_fonts.display, L"00:00:00"), USER_DEFAULT_SCREEN_DPI,
                           static_cast<int>(dpi)) + 2;
    lbl2.setWidthAt96(std::max(99, needed));
    for (Control* control : { static_cast<Control*>(&Button1), static_cast<Control*>(&Button2),
             static_cast<Control*>(&DateTimePicker1), static_cast<Control*>(&btn1),
             static_cast<Control*>(&Button3), static_cast<Control*>(&pb1), static_cast<Control*>(&btn2),
             static_cast<Control*>(&Button4), static_cast<Control*>(WebBrowser1.get()),
             static_cast<Control*>(&lbl3), static_cast<Control*>(&lbl1), static_cast<Control*>(&lbl2) })
        control->place(dpi);
}

LRESULT TMainFrm::labelColours(HDC dc, HWND label)
{
    for (const Label* each : { &lbl1, &lbl2, &lbl3 }) {
        if (each->hwnd() == label && each->colour() != CLR_INVALID)
            ::SetTextColor(dc, each->colour());
    }
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}

void TMainFrm::FormCreate()
{
    // The caption gains the version; the program's title elsewhere (its boxes) stays bare.
    const std::wstring caption = tr(ProgramTitle) + L" v" + ZRV_VERSION_WTEXT;
    ::SetWindowTextW(m_hwnd, caption.c_str());
    SYSTEMTIME now {};
    ::GetLocalTime(&now);
    ::SendMessageW(DateTimePicker1.hwnd(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&now));
    // After the window is on the screen: the notice must never keep it away.
    post([this] { WebBrowser1->Navigate(maker::webUrl(L"/html/gg_zrv_shutdown.html")); });
    // The update check too; a new version never restarts the program under an armed countdown.
    post([this] {
        m_upgrader = std::make_unique<AutoUpgrader>(m_hwnd, m_inbox, *m_boxes, AutoUpgrader::builtIn());
        m_upgrader->setRestartAllowed([this] { return m_core->state() == ShutdownCore::State::Idle; });
        m_upgrader->start();
    });
}

std::optional<std::int64_t> TMainFrm::chosenTimeOfDayMs() const
{
    SYSTEMTIME chosen {};
    if (::SendMessageW(DateTimePicker1.hwnd(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&chosen)) != GDT_VALID)
        return std::nullopt;
    // The field shows the system's long time format: what it does not show (a date, milliseconds, perhaps
    // the seconds) is not part of the choice.
    wchar_t format[80] {};
    ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIMEFORMAT, format, 80);
    const bool showsSeconds = std::wstring_view(format).find(L's') != std::wstring_view::npos;
    return (chosen.wHour * 3600LL + chosen.wMinute * 60LL + (showsSeconds ? chosen.wSecond : 0)) * 1000;
}

void TMainFrm::showRefusal(const std::wstring& text)
{
    m_boxes->show({ Boxes::Kind::Refusal, tr(L"提示"), text, MB_OK | MB_ICONINFORMATION });
}

void TMainFrm::Button1Click()
{
    if (m_core->state() != ShutdownCore::State::Idle)
        return;
    const std::optional<std::int64_t> chosen = chosenTimeOfDayMs();
    if (!chosen)
        return;
    const ArmAnswer answer = armAt(*chosen);
    if (answer.kind == handover::AnswerKind::Armed)
        Button2.setFocus(); // the control the user needs next
    else if (answer.kind != handover::AnswerKind::AlreadyRunning)
        showRefusal(answer.text);
}

TMainFrm::ArmAnswer TMainFrm::armAt(std::int64_t timeOfDayMs)
{
    using Kind = handover::AnswerKind;
    switch (m_core->armAt(timeOfDayMs)) {
    case ShutdownCore::ArmRefusal::None:
        break;
    case ShutdownCore::ArmRefusal::AlreadyRunning:
        return { Kind::AlreadyRunning, tr(L"倒计时正在进行，请先停止。") };
    case ShutdownCore::ArmRefusal::NotLater:
    case ShutdownCore::ArmRefusal::TooFar: // not from a time of day
        return { Kind::NotLater, tr(L"关机时间不能小于或等于当前时间") };
    case ShutdownCore::ArmRefusal::SkippedByClockChange:
        return { Kind::SkippedByClockChange,
            arg(tr(L"今天没有 %1 这个时刻：时钟在今天调整（夏令时），跳过了这段时间。请选择其他时间。"),
                { timeOfDayText(timeOfDayMs) }) };
    }
    return {};
}

void TMainFrm::Button2Click()
{
    m_core->cancel();
    m_boxes->close(Boxes::Kind::MissedTarget);
    applyState();
}

void TMainFrm::applyState()
{
    using State = ShutdownCore::State;
    const State state = m_core->state();
    // Stop keeps the focus if it had it: the focus never lands on a disabled control.
    const bool stopHadFocus = ::GetFocus() == Button2.hwnd();
    Button1.setEnabled(state == State::Idle);
    // Once the power-off has been requested Stop stays: the request may still be refused.
    Button2.setEnabled(state != State::Idle);
    if (stopHadFocus && state == State::Idle)
        Button1.setFocus();
    if (state != State::Counting && state != State::Missed)
        ::KillTimer(m_hwnd, TickTimer);
}

void TMainFrm::scheduleTick(std::int64_t ms)
{
    if (ms > 0)
        ::SetTimer(m_hwnd, TickTimer, static_cast<UINT>(std::min<std::int64_t>(ms, USER_TIMER_MAXIMUM)), nullptr);
    else
        ::KillTimer(m_hwnd, TickTimer);
}

std::int64_t TMainFrm::barMaximum() const
{
    return std::max<std::int64_t>(m_core->barMaximum(), 1);
}

void TMainFrm::showFigures(const Figures& figures, const std::string& text)
{
    lbl2.setText(widen(text));
    ::SendMessageW(pb1.hwnd(), PBM_SETPOS,
        static_cast<WPARAM>(std::clamp<std::int64_t>(figures.seconds, 0, barMaximum())), 0);
}

void TMainFrm::tmrTimer()
{
    // The core tells of a target missed or a clock moved back as it notices them, before this returns.
    const Countdown::Tick tick = m_core->tick();
    switch (tick.kind) {
    case Countdown::Tick::Kind::Display:
        if (!tick.text.empty()) // empty: the countdown ended before this tick ran
            showFigures(tick.figures, tick.text);
        scheduleTick(tick.msToNextTick);
        break;
    case Countdown::Tick::Kind::PowerOff:
        // The power thread makes the request at this very moment; its report ends the countdown here.
        if (!tick.text.empty())
            showFigures(tick.figures, tick.text);
        ::KillTimer(m_hwnd, TickTimer);
        break;
    case Countdown::Tick::Kind::Missed:
        scheduleTick(tick.msToNextTick);
        break;
    case Countdown::Tick::Kind::Grace:
        m_boxes->setText(Boxes::Kind::MissedTarget, missedTargetText(tick.graceSecondsLeft));
        scheduleTick(tick.msToNextTick);
        break;
    case Countdown::Tick::Kind::ClockMovedBack:
        break;
    }
}

void TMainFrm::armed()
{
    // Armed here or from the command line: the time field shows the target the core holds.
    showInTimeField(m_core->targetTimeOfDayMs());
    const std::int64_t length = m_core->barMaximum();
    ::SendMessageW(pb1.hwnd(), PBM_SETRANGE32, 0, static_cast<LPARAM>(barMaximum()));
    ::SendMessageW(pb1.hwnd(), PBM_SETPOS, static_cast<WPARAM>(length > 0 ? length : barMaximum()), 0);
    applyState();
    scheduleTick(m_core->msToNextTick());
    // The icon is there from the arming on, for the warnings' balloons, whether or not the window is shown.
    cltrycn1->show();
}

void TMainFrm::postponed()
{
    m_boxes->close(Boxes::Kind::MissedTarget);
    showInTimeField(m_core->targetTimeOfDayMs());
    // The bar keeps measuring from Start: the delay makes it that much longer.
    ::SendMessageW(pb1.hwnd(), PBM_SETRANGE32, 0, static_cast<LPARAM>(barMaximum()));
    applyState();
    scheduleTick(m_core->msToNextTick());
}

void TMainFrm::stopped()
{
    m_boxes->close(Boxes::Kind::MissedTarget);
    applyState();
}

void TMainFrm::missed(int graceSecondsLeft, bool zoneChanged)
{
    m_zoneChanged = zoneChanged;
    scheduleTick(m_core->msToNextTick());
    showMissedTarget(graceSecondsLeft);
}

void TMainFrm::requested()
{
    // The time is up, whenever the window thread gets to hear of it.
    showFigures({}, displayText({}));
    m_boxes->close(Boxes::Kind::MissedTarget);
    applyState();
}

void TMainFrm::accepted()
{
    // The machine is going down (or, in a dry run, the box says what would have happened).
}

void TMainFrm::refused(const PowerResult& result)
{
    // The machine stays on: say so, and let the user try again.
    applyState();
    showPowerRefusal(MB_ICONERROR, tr(L"无法关闭计算机。"), result);
}

void TMainFrm::mayBeRefused(const PowerResult& result)
{
    showPowerRefusal(MB_ICONWARNING, tr(L"倒计时已开始，但到时可能无法关机。"), result);
}

void TMainFrm::postponeRefused()
{
    showPostponeRefusal();
}

void TMainFrm::attentionNeeded()
{
    // No balloon reached the user: the window itself has to say that the last minute has come.
    raise();
}

void TMainFrm::clockMovedBack()
{
    m_boxes->close(Boxes::Kind::MissedTarget);
    applyState();
    m_boxes->show({ Boxes::Kind::ClockMovedBack, tr(L"提示"),
        tr(L"系统时间被往回调整了，设定的关机时间已在一天以后，倒计时已停止。请重新设定关机时间。"),
        MB_OK | MB_ICONWARNING });
}

std::wstring TMainFrm::FShutdownTime() const
{
    return timeOfDayText(m_core->targetTimeOfDayMs());
}

std::wstring TMainFrm::missedTargetText(int secondsLeft) const
{
    // A changed offset explains the jump by itself: no need to suspect a sleep or a hand on the clock.
    if (m_zoneChanged)
        return arg(tr(L"设定的关机时间 %1 已经过去：倒计时期间系统的时区或夏令时发生了变化，"
                      L"时钟向前跳过了它。\n\n电脑将在 %2 秒后关机。"),
            { FShutdownTime(), std::to_wstring(secondsLeft) });
    return arg(tr(L"设定的关机时间 %1 已经过去，倒计时在这段时间里没能运行"
                  L"（电脑可能处于睡眠状态，或者系统时间被更改了）。\n\n电脑将在 %2 秒后关机。"),
        { FShutdownTime(), std::to_wstring(secondsLeft) });
}

void TMainFrm::showMissedTarget(int secondsLeft)
{
    m_boxes->show({ Boxes::Kind::MissedTarget, tr(L"提示"), missedTargetText(secondsLeft),
        MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2,
        { { IDOK, tr(L"立即关机") }, { IDCANCEL, tr(L"取消") } }, [this](int answer) {
            if (m_core->state() != ShutdownCore::State::Missed)
                return;
            if (answer == IDOK)
                ShutdownComputer();
            else
                Button2Click();
        } });
}

void TMainFrm::showPowerRefusal(UINT icon, const std::wstring& lead, const PowerResult& result)
{
    const Boxes::Kind kind = icon == MB_ICONERROR ? Boxes::Kind::PowerRefused : Boxes::Kind::PowerWarning;
    m_boxes->show({ kind, tr(ProgramTitle),
        lead + L"\n\n" + widen(result.message) + L"\n(" + widen(result.errorName) + L")", MB_OK | icon });
}

void TMainFrm::ShutdownComputer()
{
    // The power thread makes the request and reports it; nothing here waits for the system.
    m_core->fireNow();
}

void TMainFrm::FormCloseQuery(bool& CanClose)
{
    // Every close request (the close button, Alt+F4, the window menu) sends the window to the tray. The end
    // of the session does not come this way (WM_QUERYENDSESSION), so it is never held up.
    CanClose = false;
    cltrycn1->MinimizeMainWindow();
}

void TMainFrm::cltrycn1DblClick()
{
    cltrycn1->RestoreMainWindow();
}

void TMainFrm::N1Click()
{
    cltrycn1->RestoreMainWindow();
}

void TMainFrm::terminateApplication()
{
    // At once, without a question: a running countdown is dropped and the machine stays on.
    ::DestroyWindow(m_hwnd);
}

void TMainFrm::N2Click()
{
    terminateApplication();
}

void TMainFrm::Button3Click()
{
    terminateApplication();
}

void TMainFrm::Button4Click()
{
    qovpnrl1->OpenUrl(maker::homeUrl(L"/html/11.html"));
}

void TMainFrm::btn2Click()
{
    qovpnrl1->OpenUrl(maker::homeUrl(L"/"));
}

void TMainFrm::btn1Click()
{
    qovpnrl1->OpenUrl(maker::homeUrl(L"/html/16.html"));
}

} // namespace zrv::win

namespace zrv::win {

void TMainFrm::preparePm1()
{
    // Made anew from the resources for each opening: what the countdown offers changes, and the texts follow
    // the program's language.
    const HMENU made = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ZRV_TRAY_MENU_ID));
    if (!made)
        return;
    const HMENU popup = ::GetSubMenu(made, 0);
    using State = ShutdownCore::State;
    const State state = m_core ? m_core->state() : State::Idle;
    if (state != State::Counting && state != State::Missed) {
        // 推迟10分钟, 取消关机 and the separator after them.
        for (int i = 0; i < 3; ++i)
            ::DeleteMenu(popup, 0, MF_BYPOSITION);
    }
    for (int i = 0; i < ::GetMenuItemCount(popup); ++i) {
        wchar_t text[64] {};
        if (::GetMenuStringW(popup, static_cast<UINT>(i), text, 64, MF_BYPOSITION) <= 0)
            continue;
        std::wstring translated = tr(text);
        MENUITEMINFOW item {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_STRING;
        item.dwTypeData = translated.data();
        ::SetMenuItemInfoW(popup, static_cast<UINT>(i), TRUE, &item);
    }
    if (m_trayMenu)
        ::DestroyMenu(m_trayMenu);
    m_trayMenu = made;
    pm1 = popup;
    if (cltrycn1)
        cltrycn1->setMenu(pm1);
}

void TMainFrm::showInTimeField(std::int64_t timeOfDayMs)
{
    SYSTEMTIME shown {};
    ::GetLocalTime(&shown);
    shown.wHour = static_cast<WORD>(timeOfDayMs / 3'600'000);
    shown.wMinute = static_cast<WORD>(timeOfDayMs / 60'000 % 60);
    shown.wSecond = static_cast<WORD>(timeOfDayMs / 1000 % 60);
    shown.wMilliseconds = 0;
    ::SendMessageW(DateTimePicker1.hwnd(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&shown));
}

void TMainFrm::N3Click()
{
    postpone(ShutdownCore::WarningPostponeMs);
}

void TMainFrm::N4Click()
{
    // As Stop, from the tray.
    Button2Click();
}

void TMainFrm::postpone(std::int64_t ms)
{
    // The core tells of a postponement as it makes it.
    if (m_core->postpone(ms) == ShutdownCore::Postponement::PastLimit)
        showPostponeRefusal();
}

void TMainFrm::showPostponeRefusal()
{
    // One box however often the menu is used.
    m_boxes->show({ Boxes::Kind::PostponeRefused, tr(L"提示"),
        arg(tr(L"不能再推迟了：关机时间最多只能推迟到设定的时间 %1 之后 24 小时。"),
            { timeOfDayText(m_core->chosenTimeOfDayMs()) }),
        MB_OK | MB_ICONWARNING });
}

void TMainFrm::raise()
{
    cltrycn1->RestoreMainWindow();
    // The second start allowed this process to take the foreground.
    ::SetForegroundWindow(m_hwnd);
}

LRESULT TMainFrm::handOverReceived(HWND sender, const COPYDATASTRUCT* data)
{
    // Anyone on the desktop can send this message. Windows copied the data across, which only a message
    // sent (not posted) from another process has; the sender names a window of its own; the rest is bounded
    // and parsed as any other input.
    if ((::InSendMessageEx(nullptr) & ISMEX_SEND) == 0 || !data)
        return 0;
    DWORD senderProcess = 0;
    if (!sender || !::GetWindowThreadProcessId(sender, &senderProcess)
        || senderProcess == ::GetCurrentProcessId())
        return 0;
    const std::optional<handover::Request> request
        = handover::decode(data->dwData, data->lpData, data->cbData);
    if (!request)
        return 0;
    const std::optional<handover::Answer> answer = answerHandOver(*request);
    return answer ? handover::pack(*answer) : 0;
}

std::optional<handover::Answer> TMainFrm::answerHandOver(const handover::Request& request)
{
    using Kind = handover::AnswerKind;
    using Command = Request::Command;
    const Request asked = parseCommandLine(request.arguments);
    const bool changes = asked.command != Command::Status;
    // The second start has given up on an answer by now: it told its user that nothing was changed.
    if (changes && ::GetTickCount64() > request.deadlineTick)
        return handover::Answer { Kind::TooLate, {} };
    switch (asked.command) {
    case Command::Status:
        return handover::Answer { Kind::Status, m_core->status() };
    case Command::Cancel:
        if (m_core->state() == ShutdownCore::State::Idle)
            return handover::Answer { Kind::NothingToCancel, {} };
        Button2Click();
        return handover::Answer { Kind::Cancelled, {} };
    case Command::Start:
        if (asked.dryRun)
            return handover::Answer { Kind::DryRunRefused, {} };
        if (asked.at) {
            const ArmAnswer answer = armAt(*asked.at);
            return handover::Answer { answer.kind, m_core->status() };
        }
        if (!asked.hide)
            raise();
        return handover::Answer { Kind::Raised, {} };
    case Command::Help:
    case Command::Version:
    case Command::UsageError:
        break;
    }
    return std::nullopt; // not what a second start sends
}

} // namespace zrv::win
