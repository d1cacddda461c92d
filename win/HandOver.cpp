// SPDX-License-Identifier: GPL-3.0-or-later
#include "HandOver.h"

#include "ControlIds.h"
#include "StatusText.h"
#include "Translation.h"

#include <algorithm>
#include <cstring>

namespace zrv::win::handover {

namespace {

// The data: the deadline (8 bytes), then the arguments in UTF-16, each ended by a NUL.
constexpr std::size_t HeaderSize = sizeof(std::uint64_t);
constexpr std::size_t MostArguments = 16;

constexpr std::uint64_t AnswerTag = 0xA5;

std::uint64_t bits(std::uint64_t value, int at, int width)
{
    return (value & ((std::uint64_t(1) << width) - 1)) << at;
}

std::uint64_t field(std::uint64_t packed, int at, int width)
{
    return (packed >> at) & ((std::uint64_t(1) << width) - 1);
}

// The window may still be on its way up when a second start comes right after the first.
HWND findRunningWindow(std::uint64_t giveUpTick)
{
    for (;;) {
        if (const HWND window = ::FindWindowW(MainWindowClass, nullptr))
            return window;
        if (::GetTickCount64() >= giveUpTick)
            return nullptr;
        ::Sleep(50);
    }
}

std::wstring noAnswer(bool changes)
{
    const std::wstring seconds = std::to_wstring(WaitMs / 1000);
    return (changes ? arg(tr(L"正在运行的 zrv_shutdown 在 %1 秒内没有回应；什么也没有改变。"), { seconds })
                    : arg(tr(L"正在运行的 zrv_shutdown 在 %1 秒内没有回应。"), { seconds }))
        + L"\n";
}

Outcome failed(std::wstring error)
{
    return { Failed, {}, std::move(error) };
}

Outcome answered(const Answer& answer, const win::Request& request, bool changes)
{
    switch (answer.kind) {
    case AnswerKind::Armed:
    case AnswerKind::Status:
        return { Success, statusLine(answer.status) + L"\n", {} };
    case AnswerKind::NotLater:
        return { Refused, {}, tr(L"关机时间不能小于或等于当前时间") + L"\n" };
    case AnswerKind::SkippedByClockChange:
        return { Refused, {},
            arg(tr(L"今天没有 %1 这个时刻：时钟在今天调整（夏令时），跳过了这段时间。请选择其他时间。"),
                { timeOfDayText(request.at.value_or(0)) })
                + L"\n" };
    case AnswerKind::AlreadyRunning:
        return { Refused, {}, tr(L"倒计时正在进行，请先停止。") + L"\n" };
    case AnswerKind::Cancelled:
        return { Success, tr(L"倒计时已停止。\n"), {} };
    case AnswerKind::NothingToCancel:
        return { NothingToCancel, tr(L"没有正在运行的倒计时。\n"), {} };
    case AnswerKind::Raised:
        return { Success, {}, {} };
    case AnswerKind::TooLate:
        return failed(noAnswer(changes));
    case AnswerKind::DryRunRefused:
        break;
    }
    return { Refused, {}, tr(L"zrv_shutdown 已经在运行，--dry-run 只能在它第一次启动时使用。\n") };
}

} // namespace

std::vector<unsigned char> encode(const Request& request)
{
    std::vector<unsigned char> data(HeaderSize);
    std::memcpy(data.data(), &request.deadlineTick, HeaderSize);
    for (const std::wstring& argument : request.arguments) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(argument.c_str());
        data.insert(data.end(), bytes, bytes + (argument.size() + 1) * sizeof(wchar_t));
    }
    return data;
}

std::optional<Request> decode(ULONG_PTR tag, const void* data, std::size_t size)
{
    if (tag != FormatTag || !data || size < HeaderSize || size > LargestRequest
        || (size - HeaderSize) % sizeof(wchar_t))
        return std::nullopt;
    Request request;
    std::memcpy(&request.deadlineTick, data, HeaderSize);
    // Copied out before it is read: the data stays the sender's to change until the message returns.
    std::wstring text((size - HeaderSize) / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), static_cast<const unsigned char*>(data) + HeaderSize, size - HeaderSize);
    if (!text.empty() && text.back() != L'\0')
        return std::nullopt;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find(L'\0', at);
        if (request.arguments.size() == MostArguments)
            return std::nullopt;
        request.arguments.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return request;
}

LRESULT pack(const Answer& answer)
{
    const Countdown::Status& status = answer.status;
    // The figures as the status line shows them: hours, and the minutes and seconds within; in the grace
    // period the seconds until the power-off (60 at most).
    const bool grace = status.phase == Countdown::Status::Phase::Grace;
    const auto seconds = static_cast<std::uint64_t>(
        grace ? std::min<std::int64_t>(status.left.seconds, 127) : status.left.seconds % 60);
    const std::uint64_t packed = bits(AnswerTag, 56, 8) | bits(static_cast<std::uint64_t>(answer.kind), 48, 8)
        | bits(static_cast<std::uint64_t>(status.phase), 40, 3)
        | bits(static_cast<std::uint64_t>(status.targetTimeOfDayMs / 1000), 23, 17)
        | bits(static_cast<std::uint64_t>(std::min<std::int64_t>(status.left.hours, 1023)), 13, 10)
        | bits(static_cast<std::uint64_t>(status.left.minutes % 60), 7, 6) | bits(seconds, 0, 7);
    return static_cast<LRESULT>(packed);
}

std::optional<Answer> unpack(LRESULT result)
{
    const auto packed = static_cast<std::uint64_t>(result);
    const std::uint64_t kind = field(packed, 48, 8);
    const std::uint64_t phase = field(packed, 40, 3);
    const std::uint64_t target = field(packed, 23, 17);
    const std::uint64_t minutes = field(packed, 7, 6);
    const std::uint64_t seconds = field(packed, 0, 7);
    if (field(packed, 56, 8) != AnswerTag || kind < 1
        || kind > static_cast<std::uint64_t>(AnswerKind::DryRunRefused)
        || phase > static_cast<std::uint64_t>(Countdown::Status::Phase::Accepted) || target >= 86400
        || minutes > 59 || seconds > 127 || field(packed, 43, 5) != 0)
        return std::nullopt;
    Answer answer;
    answer.kind = static_cast<AnswerKind>(kind);
    answer.status.phase = static_cast<Countdown::Status::Phase>(phase);
    answer.status.targetTimeOfDayMs = static_cast<std::int64_t>(target) * 1000;
    const auto hours = static_cast<std::int64_t>(field(packed, 13, 10));
    if (answer.status.phase == Countdown::Status::Phase::Grace)
        answer.status.left = secondsFigures(static_cast<std::int64_t>(seconds));
    else
        answer.status.left = { hours, hours * 60 + static_cast<std::int64_t>(minutes),
            (hours * 60 + static_cast<std::int64_t>(minutes)) * 60
                + static_cast<std::int64_t>(seconds % 60) };
    return answer;
}

Outcome handOver(const std::vector<std::wstring>& arguments, const win::Request& request)
{
    // A trial run handed over would arm the running instance's real countdown; --hide alone asks nothing.
    if (request.command == win::Request::Command::Start && request.dryRun)
        return answered({ AnswerKind::DryRunRefused, {} }, request, false);
    if (request.command == win::Request::Command::Start && !request.at && request.hide)
        return {};
    const bool changes = request.command != win::Request::Command::Status;
    const std::uint64_t began = ::GetTickCount64();
    const HWND window = findRunningWindow(began + WaitMs);
    if (!window)
        return failed(noAnswer(changes));
    // The running instance may come to the front: this start is the user's latest action, and passes that on.
    DWORD running = 0;
    ::GetWindowThreadProcessId(window, &running);
    ::AllowSetForegroundWindow(running);
    // The sender names a window of its own, as WM_COPYDATA asks.
    const HWND self
        = ::CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    const std::vector<unsigned char> data = encode({ began + DeadlineMs, arguments });
    COPYDATASTRUCT copy {};
    copy.dwData = FormatTag;
    copy.cbData = static_cast<DWORD>(data.size());
    copy.lpData = const_cast<unsigned char*>(data.data());
    const std::uint64_t spent = ::GetTickCount64() - began;
    DWORD_PTR result = 0;
    const bool sent = spent < WaitMs
        && ::SendMessageTimeoutW(window, WM_COPYDATA, reinterpret_cast<WPARAM>(self),
            reinterpret_cast<LPARAM>(&copy), SMTO_BLOCK | SMTO_ABORTIFHUNG, static_cast<UINT>(WaitMs - spent),
            &result);
    if (self)
        ::DestroyWindow(self);
    if (!sent)
        return failed(noAnswer(changes));
    const std::optional<Answer> answer = unpack(static_cast<LRESULT>(result));
    if (!answer)
        return failed(arg(tr(L"无法与正在运行的 zrv_shutdown 通信：%1"), { L"unexpected answer" }) + L"\n");
    return answered(*answer, request, changes);
}

namespace {
HANDLE heldInstance = nullptr;
} // namespace

bool becomeInstance()
{
    const HANDLE instance = ::CreateMutexW(nullptr, FALSE, MutexName);
    if (instance && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(instance);
        return false;
    }
    heldInstance = instance;
    return true;
}

void stepDown()
{
    if (heldInstance)
        ::CloseHandle(heldInstance);
    heldInstance = nullptr;
}

Outcome askRunning(const std::vector<std::wstring>& arguments, const win::Request& request)
{
    if (const HANDLE instance = ::OpenMutexW(SYNCHRONIZE, FALSE, MutexName)) {
        ::CloseHandle(instance);
        return handOver(arguments, request);
    }
    if (request.command == win::Request::Command::Cancel)
        return { NothingToCancel, tr(L"没有正在运行的倒计时。\n"), {} };
    return { NotRunning, tr(L"zrv_shutdown 没有在运行。\n"), {} };
}

} // namespace zrv::win::handover
