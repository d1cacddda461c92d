// SPDX-License-Identifier: GPL-3.0-or-later
// One instance per session. The first start holds a named mutex; a later one hands its command line to the
// running instance's window with WM_COPYDATA and ends with the answer, which comes back as the message's
// result: a status and the countdown's figures, worded by the second start in the user's language.
#pragma once

#include "CommandLine.h"
#include "Countdown.h"
#include "SingleInstance.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zrv::win::handover {

// Local\: the user's own session, where the window is.
inline constexpr wchar_t MutexName[] = L"Local\\com.zorvat.zrv_shutdown";
// COPYDATASTRUCT::dwData: the format and its version, "ZRV1".
inline constexpr ULONG_PTR FormatTag = 0x5A525631;
// No command line of this program comes near this; anything larger is not from it.
inline constexpr std::size_t LargestRequest = 1024;
inline constexpr int WaitMs = 5000;
// A change carries a deadline a fifth of the wait before the second start gives up: an answer sent at the
// deadline still arrives in time, and a request that the running instance takes up later is not carried out.
inline constexpr int DeadlineMs = WaitMs * 4 / 5;

struct Request
{
    std::uint64_t deadlineTick = 0; // GetTickCount64(), which every process on the machine shares
    std::vector<std::wstring> arguments;
};

// The bytes of WM_COPYDATA.
std::vector<unsigned char> encode(const Request& request);
// Nothing unless the data is in the format, bounded, and whole.
std::optional<Request> decode(ULONG_PTR tag, const void* data, std::size_t size);

enum class AnswerKind : std::uint8_t {
    Armed = 1, // with the status
    NotLater,
    SkippedByClockChange,
    AlreadyRunning,
    Cancelled,
    NothingToCancel,
    Status, // with the status
    Raised,
    TooLate, // arrived after its deadline: nothing was done
    DryRunRefused,
};

struct Answer
{
    AnswerKind kind = AnswerKind::Raised;
    Countdown::Status status;
};

// The message's result; 0 is never an answer (what a window that does not know the message returns).
LRESULT pack(const Answer& answer);
std::optional<Answer> unpack(LRESULT result);

// Makes this process the session's instance, holding the mutex until it ends or steps down; false when another
// process holds it. Where the name cannot be had at all, the program runs on its own: true.
bool becomeInstance();
// The next start becomes the instance although this one has not ended yet: the new version started by an
// update would otherwise find this one's mutex and hand its command line over to a window that is going.
void stepDown();

// The single-instance channel: the mutex, and the running instance's window, which acts on the command line
// and answers within WaitMs. The texts are in the user's language.
class MutexChannel final : public InstanceChannel
{
public:
    MutexChannel(std::vector<std::wstring> arguments, win::Request request);

    Claim claim(std::string& detail) override;
    HandOver handOver() override;
    std::string words(Notice notice, const std::string& detail) override;

private:
    std::vector<std::wstring> m_arguments;
    win::Request m_request;
};

} // namespace zrv::win::handover
