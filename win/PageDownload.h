// SPDX-License-Identifier: GPL-3.0-or-later
// One download with WinHTTP, held to the program's own limits: only safe addresses (and redirects), a size cap
// checked against Content-Length and as bytes arrive, and an overall deadline or a minimum rate that the
// program enforces itself. WinHTTP's time-outs do not end a server that drips a byte now and then, and a
// request cannot be relied on to end when its handle is closed (not under wine, at least): the request runs
// asynchronously, and at the deadline the program gives up on it and carries on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace zrv::win {

struct PageDownload
{
    enum class Outcome {
        Done, // the server's 200 reply, complete, within the cap
        Refused, // the address, or a redirect, is not allowed
        Unreachable, // no connection, or it broke before the reply was complete
        Missing, // the server answered with something other than the page (404, 500 and the like)
        TooLarge, // more than the cap arrived, or was announced
        TimedOut, // not complete by the deadline, or slower than the minimum rate
        Cancelled,
    };
    Outcome outcome = Outcome::Unreachable;
    std::string bytes; // the body, when Done
    std::string contentType; // the reply's Content-Type header, as it came
    std::wstring finalUrl; // where the page came from, after redirects

    static constexpr std::size_t MaxBytes = 512 * 1024;
    static constexpr std::chrono::milliseconds Deadline { 30'000 };
};

// Starts the download and returns at once. `finished` runs once, on a thread of the download's own, with the
// outcome: at the latest at the deadline, whatever the server does. It may take its time (decoding the page).
void downloadPage(const std::wstring& url, std::size_t maxBytes, std::chrono::milliseconds deadline,
    std::function<void(PageDownload)> finished);

struct DownloadLimits
{
    std::size_t maxBytes = PageDownload::MaxBytes;
    // Zero: none. A large file gets a minimum rate instead: a server too slow to ever finish is given up.
    std::chrono::milliseconds deadline = PageDownload::Deadline;
    // After the first window, every window of this length must bring at least this many bytes a second on
    // average; a drip that keeps a connection alive is ended by it. Zero: no minimum.
    std::size_t minimumBytesPerSecond = 0;
    std::chrono::milliseconds rateWindow { 30'000 };
};

// Set from any thread: the download finishes as Cancelled.
using DownloadCancel = std::shared_ptr<std::atomic<bool>>;

// As downloadPage, with every limit given; progress (may be empty) runs on WinHTTP's threads with the bytes
// received so far.
void downloadFile(const std::wstring& url, const DownloadLimits& limits, std::function<void(std::size_t)> progress,
    DownloadCancel cancel, std::function<void(PageDownload)> finished);

} // namespace zrv::win
