// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageDownload.h"

#include "Text.h"
#include "WebAddress.h"

#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zrv::win {

namespace {

// Both the size of the read buffer and the most bytes asked of WinHTTP in one read; a body bigger
// than this arrives over several DATA_AVAILABLE and READ_COMPLETE rounds.
constexpr DWORD ReadChunk = 16 * 1024;
// Used twice: as WinHTTP's own limit on automatic redirects and as the count checked in the
// redirect callback, so the sixth redirect ends the transfer as Refused.
constexpr DWORD MaxRedirects = 5;

// What the download's thread and WinHTTP's callbacks share. The callbacks hold it through a pointer of their
// own, dropped when WinHTTP closes the request; the thread holds it until the outcome is handed on.
struct Transfer
{
    // Guards done, result, currentUrl and redirects, which both the waiting thread and WinHTTP's
    // callback threads touch.
    std::mutex mutex;
    std::condition_variable ended;
    // Set once; after it the callbacks ignore further events and the waiting loop stops.
    bool done = false;
    PageDownload result;
    std::size_t maxBytes = 0;
    std::function<void(std::size_t)> progress;
    std::wstring currentUrl;
    DWORD redirects = 0;
    // WinHttpReadData fills this asynchronously, so it must outlive the request; the callbacks'
    // shared hold on the Transfer keeps it alive until the request's handle closes.
    std::vector<char> buffer = std::vector<char>(ReadChunk);
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;

    // The first outcome counts; what WinHTTP does after it is of no interest.
    void finish(PageDownload::Outcome outcome)
    {
        std::lock_guard lock(mutex);
        if (done)
            return;
        done = true;
        result.outcome = outcome;
        // Only a Done outcome carries a body; every other outcome drops what had arrived.
        if (outcome != PageDownload::Outcome::Done)
            result.bytes.clear();
        ended.notify_all();
    }
    bool finished()
    {
        std::lock_guard lock(mutex);
        return done;
    }
};

using TransferHandle = std::shared_ptr<Transfer>;

// Asks twice: the first call with no buffer fails with ERROR_INSUFFICIENT_BUFFER and reports the
// size in bytes, and the second call reports the value's own length, so the resize trims the spare
// room. A missing header gives an empty string.
std::wstring header(HINTERNET request, DWORD query)
{
    DWORD size = 0;
    ::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return {};
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (!::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size, WINHTTP_NO_HEADER_INDEX))
        return {};
    value.resize(size / sizeof(wchar_t));
    return value;
}

void headersArrived(Transfer& transfer, HINTERNET request)
{
    // If the status query fails, status stays 0 and the reply counts as Missing.
    DWORD status = 0;
    DWORD size = sizeof status;
    ::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    // Anything but a 200 is not the page, and its body, however long, is never read.
    if (status != 200) {
        transfer.finish(PageDownload::Outcome::Missing);
        return;
    }
    // A reply that announces more than may arrive is given up before its body comes.
    const std::wstring length = header(request, WINHTTP_QUERY_CONTENT_LENGTH);
    // Without Content-Length (a chunked reply, say), there is no early check, and the cap is only
    // enforced in dataAvailable and readComplete. With the 512 KiB cap, an announced 600000 bytes
    // ends as TooLarge here.
    if (!length.empty()) {
        const unsigned long long announced = std::wcstoull(length.c_str(), nullptr, 10);
        if (announced > transfer.maxBytes) {
            transfer.finish(PageDownload::Outcome::TooLarge);
            return;
        }
        std::lock_guard lock(transfer.mutex);
        // Reserved up front, so a body of the announced size never regrows while it arrives.
        transfer.result.bytes.reserve(static_cast<std::size_t>(announced));
    }
    {
        std::lock_guard lock(transfer.mutex);
        transfer.result.contentType = narrow(header(request, WINHTTP_QUERY_CONTENT_TYPE));
        // currentUrl has already followed every allowed redirect, so this is the address that
        // actually answered.
        transfer.result.finalUrl = transfer.currentUrl;
    }
    // Only starts the query; its answer comes back as DATA_AVAILABLE.
    if (!::WinHttpQueryDataAvailable(request, nullptr))
        transfer.finish(PageDownload::Outcome::Unreachable);
}

void dataAvailable(Transfer& transfer, HINTERNET request, DWORD available)
{
    // Zero bytes available marks the end of the body.
    if (available == 0) {
        transfer.finish(PageDownload::Outcome::Done);
        return;
    }
    {
        // Counted before it is read: what lies beyond the cap never enters our memory.
        std::lock_guard lock(transfer.mutex);
        // Sets the fields by hand rather than calling finish, which would lock the same
        // non-recursive mutex again. For example, 520000 bytes held plus 8192 available exceeds
        // 524288, so the transfer ends before reading.
        if (transfer.result.bytes.size() + available > transfer.maxBytes) {
            transfer.done = true;
            transfer.result.outcome = PageDownload::Outcome::TooLarge;
            transfer.result.bytes.clear();
            transfer.ended.notify_all();
            return;
        }
    }
    // Asks for at most one buffer's worth; any rest is reported again by the next DATA_AVAILABLE.
    if (!::WinHttpReadData(request, transfer.buffer.data(), std::min<DWORD>(available, ReadChunk), nullptr))
        transfer.finish(PageDownload::Outcome::Unreachable);
}

void readComplete(Transfer& transfer, HINTERNET request, DWORD length)
{
    if (length == 0) {
        transfer.finish(PageDownload::Outcome::Done);
        return;
    }
    std::size_t received = 0;
    {
        std::lock_guard lock(transfer.mutex);
        // The waiting thread may have given up and already taken the result between the read's
        // start and now; nothing may be appended to it then.
        if (transfer.done)
            return;
        if (transfer.result.bytes.size() + length > transfer.maxBytes) {
            transfer.done = true;
            transfer.result.outcome = PageDownload::Outcome::TooLarge;
            transfer.result.bytes.clear();
            transfer.ended.notify_all();
            return;
        }
        transfer.result.bytes.append(transfer.buffer.data(), length);
        received = transfer.result.bytes.size();
    }
    // Called outside the lock, so a slow progress handler never holds up the waiting thread.
    if (transfer.progress)
        transfer.progress(received);
    // Each completed read asks for more, keeping the read and query chain going until zero bytes
    // are available.
    if (!::WinHttpQueryDataAvailable(request, nullptr))
        transfer.finish(PageDownload::Outcome::Unreachable);
}

void CALLBACK statusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID information, DWORD length)
{
    // Only the request carries a context; events on handles without one are skipped.
    if (context == 0)
        return;
    auto* held = reinterpret_cast<TransferHandle*>(context);
    Transfer& transfer = **held;
    // The last event for the request: the callbacks' hold is dropped here, and the Transfer lives
    // on only if the download's thread still holds it.
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
        delete held;
        return;
    }
    if (transfer.finished())
        return;
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        // The next step of the chain: the request sent, the response is awaited, and its headers
        // come as HEADERS_AVAILABLE.
        if (!::WinHttpReceiveResponse(handle, nullptr))
            transfer.finish(PageDownload::Outcome::Unreachable);
        break;
    case WINHTTP_CALLBACK_STATUS_REDIRECT: {
        // Judged from the address that sent it: never down to plain http, nor to this machine from outside.
        const std::wstring target(static_cast<const wchar_t*>(information), length);
        std::unique_lock lock(transfer.mutex);
        // The count only rises for an address that passes the check; finish is called after the
        // unlock, because finish locks the mutex itself.
        const bool allowed = isAllowedRedirect(transfer.currentUrl, target) && ++transfer.redirects <= MaxRedirects;
        if (allowed)
            transfer.currentUrl = target;
        lock.unlock();
        if (!allowed)
            transfer.finish(PageDownload::Outcome::Refused);
        break;
    }
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        headersArrived(transfer, handle);
        break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        // For this event, information points at the DWORD count of bytes ready.
        dataAvailable(transfer, handle, *static_cast<const DWORD*>(information));
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        readComplete(transfer, handle, length);
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        transfer.finish(PageDownload::Outcome::Unreachable);
        break;
    default:
        break;
    }
}

// Opens the session, connection and request and sends it; false when WinHTTP would not even start.
bool begin(const TransferHandle& transfer, const WebAddress& address)
{
    Transfer& t = *transfer;
    t.session = ::WinHttpOpen(L"zrv_shutdown", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
        WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (!t.session)
        return false;
    // WinHTTP's limit matches the callback's own count, so neither lets a sixth redirect through.
    DWORD redirects = MaxRedirects;
    ::WinHttpSetOption(t.session, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);
    ::WinHttpSetStatusCallback(t.session, statusCallback,
        WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_REDIRECT | WINHTTP_CALLBACK_FLAG_HANDLES, 0);
    t.connection = ::WinHttpConnect(t.session, address.host.c_str(), static_cast<INTERNET_PORT>(address.port), 0);
    if (!t.connection)
        return false;
    const wchar_t* acceptTypes[] = { L"text/html", L"*/*", nullptr };
    t.request = ::WinHttpOpenRequest(t.connection, L"GET", address.path.c_str(), nullptr, WINHTTP_NO_REFERER,
        acceptTypes, address.https ? WINHTTP_FLAG_SECURE : 0);
    if (!t.request)
        return false;
    // The callbacks' own hold on the transfer, given up when WinHTTP closes the request.
    auto* held = new TransferHandle(transfer);
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(held);
    ::WinHttpSetOption(t.request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
    if (!::WinHttpSendRequest(t.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, context))
        return false;
    return true;
}

} // namespace

void downloadPage(const std::wstring& url, std::size_t maxBytes, std::chrono::milliseconds deadline,
    std::function<void(PageDownload)> finished)
{
    // No progress handler, no cancel flag, and the default minimum rate of zero, so only the size
    // cap and the deadline apply.
    downloadFile(url, { maxBytes, deadline }, {}, {}, std::move(finished));
}

void downloadFile(const std::wstring& url, const DownloadLimits& limits, std::function<void(std::size_t)> progress,
    DownloadCancel cancel, std::function<void(PageDownload)> finished)
{
    // Detached, so the caller returns at once; everything is captured by copy or move, and
    // finished runs on this thread.
    std::thread([url, limits, progress = std::move(progress), cancel = std::move(cancel),
                    finished = std::move(finished)] {
        using Clock = std::chrono::steady_clock;
        auto transfer = std::make_shared<Transfer>();
        transfer->maxBytes = limits.maxBytes;
        transfer->progress = progress;
        transfer->currentUrl = url;
        const std::optional<WebAddress> address = parseWebAddress(url);
        // An address that fails either check ends the download before any network work starts.
        if (!address || !isAllowedUrl(url))
            transfer->finish(PageDownload::Outcome::Refused);
        else if (!begin(transfer, *address))
            transfer->finish(PageDownload::Outcome::Unreachable);
        {
            const Clock::time_point began = Clock::now();
            // Rate checks run only when both a minimum and a window length are set.
            const bool checksRate = limits.minimumBytesPerSecond > 0 && limits.rateWindow.count() > 0;
            Clock::time_point windowEnd = began + limits.rateWindow;
            std::size_t atWindowStart = 0;
            bool firstWindow = true;
            std::unique_lock lock(transfer->mutex);
            // Writes directly because this scope already holds the lock.
            const auto giveUp = [&](PageDownload::Outcome outcome) {
                transfer->done = true;
                transfer->result.outcome = outcome;
                transfer->result.bytes.clear();
            };
            while (!transfer->done) {
                const Clock::time_point now = Clock::now();
                if (limits.deadline.count() > 0 && now >= began + limits.deadline) {
                    giveUp(PageDownload::Outcome::TimedOut);
                    break;
                }
                if (cancel && *cancel) {
                    giveUp(PageDownload::Outcome::Cancelled);
                    break;
                }
                // With 4096 bytes a second and a 30 s window, the first window is let through at
                // 30 s, and from the 60 s check on each window must bring 122880 bytes.
                if (checksRate && now >= windowEnd) {
                    const std::size_t received = transfer->result.bytes.size() - atWindowStart;
                    // Whole seconds, truncated; a window shorter than a second counts as one.
                    const auto seconds = static_cast<std::size_t>(
                        std::chrono::duration_cast<std::chrono::seconds>(limits.rateWindow).count());
                    // The first window pays for the look-up, the connection and the server's start.
                    if (!firstWindow && received < limits.minimumBytesPerSecond * std::max<std::size_t>(seconds, 1)) {
                        giveUp(PageDownload::Outcome::TimedOut);
                        break;
                    }
                    firstWindow = false;
                    atWindowStart = transfer->result.bytes.size();
                    windowEnd += limits.rateWindow;
                }
                // Woken by the outcome, or to look at the deadline, the rate and the cancel button again.
                Clock::duration wait = std::chrono::hours(1);
                if (limits.deadline.count() > 0)
                    wait = std::min<Clock::duration>(wait, began + limits.deadline - now);
                if (checksRate)
                    wait = std::min<Clock::duration>(wait, windowEnd - now);
                if (cancel)
                    wait = std::min<Clock::duration>(wait, std::chrono::milliseconds(100));
                // Wakes early on the outcome or spuriously; the loop checks everything again
                // either way.
                transfer->ended.wait_for(lock, wait);
            }
        }
        // Given up on: WinHTTP may go on with it for a while, its callbacks see the outcome taken and do nothing.
        for (HINTERNET handle : { transfer->request, transfer->connection, transfer->session }) {
            if (handle)
                ::WinHttpCloseHandle(handle);
        }
        PageDownload result;
        {
            std::lock_guard lock(transfer->mutex);
            // Taken under the lock because callbacks may still be running on other threads.
            result = std::move(transfer->result);
        }
        finished(std::move(result));
    }).detach();
}

} // namespace zrv::win
