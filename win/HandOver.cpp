// SPDX-License-Identifier: GPL-3.0-or-later
#include "HandOver.h"

#include "ControlIds.h"
#include "StatusText.h"
#include "Text.h"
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

// How long a hand-over that failed at once waits for the process of the window to end: an instance that
// ended with the message on its way takes its window down before its process has gone.
constexpr DWORD EndingMs = 1000;

bool mutexHeld()
{
    const HANDLE instance = ::OpenMutexW(SYNCHRONIZE, FALSE, MutexName);
    if (!instance)
        return ::GetLastError() != ERROR_FILE_NOT_FOUND; // one we may not open is held all the same
    ::CloseHandle(instance);
    return true;
}

// The running instance's window. It may still be on its way up when a second start comes right after the
// first; and an instance that is ending has taken its window down before its mutex goes with the process:
// nothing then, once the mutex has gone too.
std::optional<HWND> findRunningWindow(std::uint64_t giveUpTick)
{
    for (;;) {
        if (!mutexHeld())
            return std::nullopt;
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

CommandOutcome failed(const std::wstring& error)
{
    return { Failed, {}, narrow(error) };
}

CommandOutcome said(int exitStatus, const std::wstring& output, const std::wstring& error)
{
    return { exitStatus, narrow(output), narrow(error) };
}

CommandOutcome answered(const Answer& answer, const win::Request& request, bool changes)
{
    switch (answer.kind) {
    case AnswerKind::Armed:
    case AnswerKind::Status:
        return said(Success, statusLine(answer.status) + L"\n", {});
    case AnswerKind::NotLater:
        return said(Refused, {}, tr(L"关机时间不能小于或等于当前时间") + L"\n");
    case AnswerKind::SkippedByClockChange:
        return said(Refused, {},
            arg(tr(L"今天没有 %1 这个时刻：时钟在今天调整（夏令时），跳过了这段时间。请选择其他时间。"),
                { timeOfDayText(request.at.value_or(0)) })
                + L"\n");
    case AnswerKind::AlreadyRunning:
        return said(Refused, {}, tr(L"倒计时正在进行，请先停止。") + L"\n");
    case AnswerKind::Cancelled:
        return said(Success, tr(L"倒计时已停止。\n"), {});
    case AnswerKind::NothingToCancel:
        return said(NothingToCancel, tr(L"没有正在运行的倒计时。\n"), {});
    case AnswerKind::Raised:
        return { Success, {}, {} };
    case AnswerKind::TooLate:
        return failed(noAnswer(changes));
    case AnswerKind::DryRunRefused:
        break;
    }
    return said(Refused, {}, tr(L"zrv_shutdown 已经在运行，--dry-run 只能在它第一次启动时使用。\n"));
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

MutexChannel::MutexChannel(std::vector<std::wstring> arguments, win::Request request)
    : m_arguments(std::move(arguments))
    , m_request(std::move(request))
{
}

InstanceChannel::Claim MutexChannel::claim(std::string&)
{
    return becomeInstance() ? Claim::Owner : Claim::Taken;
}

InstanceChannel::HandOver MutexChannel::handOver()
{
    using Command = win::Request::Command;
    // A trial run handed over would arm the running instance's real countdown, and --hide alone asks for
    // nothing: both only find out whether an instance runs.
    const bool onlyAsk = m_request.command == Command::Start && (m_request.dryRun || (!m_request.at && m_request.hide));
    const bool changes = m_request.command != Command::Status && !onlyAsk;
    const std::uint64_t began = ::GetTickCount64();
    const std::optional<HWND> window = findRunningWindow(began + WaitMs);
    if (!window)
        return {};
    if (!*window)
        return { Holder::Instance, failed(noAnswer(changes)), {} };
    // The running instance may come to the front: this start is the user's latest action, and passes that on.
    DWORD running = 0;
    ::GetWindowThreadProcessId(*window, &running);
    ::AllowSetForegroundWindow(running);
    const HANDLE holder = ::OpenProcess(SYNCHRONIZE, FALSE, running);
    // The sender names a window of its own, as WM_COPYDATA asks.
    const HWND self
        = ::CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    const std::vector<unsigned char> data
        = encode({ began + DeadlineMs, onlyAsk ? std::vector<std::wstring> { L"--status" } : m_arguments });
    COPYDATASTRUCT copy {};
    copy.dwData = FormatTag;
    copy.cbData = static_cast<DWORD>(data.size());
    copy.lpData = const_cast<unsigned char*>(data.data());
    const std::uint64_t spent = ::GetTickCount64() - began;
    DWORD_PTR result = 0;
    const bool sent = spent < WaitMs
        && ::SendMessageTimeoutW(*window, WM_COPYDATA, reinterpret_cast<WPARAM>(self),
            reinterpret_cast<LPARAM>(&copy), SMTO_BLOCK | SMTO_ABORTIFHUNG, static_cast<UINT>(WaitMs - spent),
            &result);
    const DWORD sendError = sent ? 0 : ::GetLastError();
    if (self)
        ::DestroyWindow(self);
    // The instance ended with the message on its way, unanswered: its process is going. Whoever comes next
    // (this start, claiming the mutex again) is no failure of this start.
    const bool ended = !sent && sendError != ERROR_TIMEOUT
        && (!::IsWindow(*window) || (holder && ::WaitForSingleObject(holder, EndingMs) == WAIT_OBJECT_0));
    if (holder)
        ::CloseHandle(holder);
    if (ended)
        return {};
    if (!sent)
        return { Holder::Instance, failed(noAnswer(changes)), {} };
    const std::optional<Answer> answer = unpack(static_cast<LRESULT>(result));
    if (!answer)
        return { Holder::Instance,
            failed(arg(tr(L"无法与正在运行的 zrv_shutdown 通信：%1"), { L"unexpected answer" }) + L"\n"), {} };
    if (onlyAsk && answer->kind == AnswerKind::Status)
        return { Holder::Instance,
            m_request.dryRun ? answered({ AnswerKind::DryRunRefused, {} }, m_request, false) : CommandOutcome {},
            {} };
    return { Holder::Instance, answered(*answer, m_request, changes), {} };
}

// Windows has no running alone, no stranger and no silent channel to speak of: a mutex that cannot be had
// lets the program run on its own without a word.
std::string MutexChannel::words(Notice notice, const std::string&)
{
    switch (notice) {
    case Notice::NotRunning:
        return narrow(tr(L"zrv_shutdown 没有在运行。\n"));
    case Notice::NothingToCancel:
        return narrow(tr(L"没有正在运行的倒计时。\n"));
    case Notice::RunningAlone:
    case Notice::StrangerHolds:
    case Notice::SilentChannel:
        break;
    }
    return {};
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

} // namespace zrv::win::handover
