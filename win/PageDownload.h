// SPDX-License-Identifier: GPL-3.0-or-later
// One download of a small page with WinHTTP, held to the program's own limits: only safe addresses (and
// redirects), a size cap checked against Content-Length and as bytes arrive, and an overall deadline that the
// program enforces itself. WinHTTP's time-outs do not end a server that drips a byte now and then, and a
// request cannot be relied on to end when its handle is closed (not under wine, at least): the request runs
// asynchronously, and at the deadline the program gives up on it and carries on.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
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
        TimedOut, // not complete by the deadline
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

} // namespace zrv::win
