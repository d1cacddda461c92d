// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoUpgrader.h"

#include "ControlIds.h"
#include "HandOver.h"
#include "MakerSite.h"
#include "ProgramInfo.h"
#include "ProgramReplace.h"
#include "SignatureCheck.h"
#include "Text.h"
#include "Translation.h"
#include "UpdateProgress.h"
#include "WebAddress.h"

#include <shlwapi.h>

#include <atomic>
#include <thread>

namespace zrv::win {

namespace {

using update::shared::AppcastItem;

constexpr std::size_t MaxSignatureFileBytes = 1024;
// The file may be large: no fixed deadline, but at least this rate over every window after the first.
constexpr std::size_t MinimumBytesPerSecond = 4 * 1024;
// How long a start waits for the version it replaced to end before leaving its file for the next start.
constexpr unsigned ReplacedVersionWaitMs = 30'000;

// What only the Windows program says, marked for the translation file (see Translation.h).
const char* const FileMissingText = QT_TRANSLATE_NOOP("Windows", "更新服务器上找不到新版本的文件。");
const char* const PerMachineText = QT_TRANSLATE_NOOP("Windows", "无法自动更新：本程序是为这台电脑的所有用户安装的（%1）。\n" "请用新版本的安装程序更新。\n程序没有任何改动。");
const char* const NotOwnProgramText = QT_TRANSLATE_NOOP("Windows", "无法自动更新：%1 不是本程序的程序文件。\n请用新版本的安装程序更新。\n" "程序没有任何改动。");
const char* const NotWritableText = QT_TRANSLATE_NOOP("Windows", "无法更新：没有写入程序所在文件夹的权限（%1）。\n" "请用新版本的安装程序更新。\n程序没有任何改动。");

std::string platformName()
{
    return "windows-x86_64";
}

} // namespace

AutoUpgrader::Settings AutoUpgrader::builtIn()
{
    return { maker::updateUrl(L"/zrv_shutdown/update.php"), maker::updatePublicKey(), ZRV_VERSION_TEXT,
        runningProgramPath(), maker::updateRateWindow() };
}

AutoUpgrader::AutoUpgrader(HWND owner, Inbox inbox, Boxes& boxes, Settings settings)
    : m_owner(owner)
    , m_inbox(std::move(inbox))
    , m_boxes(boxes)
    , m_settings(std::move(settings))
{
}

AutoUpgrader::~AutoUpgrader()
{
    if (m_cancel)
        *m_cancel = true;
}

void AutoUpgrader::start()
{
    const std::optional<std::string> key = update::shared::publicKeyFromBase64(m_settings.publicKey);
    // What an earlier update moved aside: the version it replaced, once that has ended.
    if (key && !m_settings.programPath.empty())
        std::thread(removeReplacedFiles, m_settings.programPath, ReplacedVersionWaitMs).detach();
    // A build without a key never installs anything, so it does not even ask the site.
    if (!key)
        return;
    m_key = *key;
    downloadFile(m_settings.informationUrl, { update::shared::MaxAppcastBytes, PageDownload::Deadline }, {}, {},
        [inbox = m_inbox, this](PageDownload download) {
            inbox->post([this, download = std::move(download)]() mutable { informationFetched(std::move(download)); });
        });
}

void AutoUpgrader::informationFetched(PageDownload download)
{
    // Whatever went wrong, the check says nothing: the site may simply be down.
    if (download.outcome != PageDownload::Outcome::Done)
        return;
    m_information = std::move(download.bytes);
    downloadFile(m_settings.informationUrl + L".sig", { MaxSignatureFileBytes, PageDownload::Deadline }, {}, {},
        [inbox = m_inbox, this](PageDownload signature) {
            inbox->post([this, signature = std::move(signature)]() mutable { signatureFetched(std::move(signature)); });
        });
}

void AutoUpgrader::signatureFetched(PageDownload download)
{
    using namespace update::shared;
    // Nothing in the information is looked at before its signature has been checked.
    const std::optional<std::string> signature
        = download.outcome == PageDownload::Outcome::Done ? signatureFromFile(download.bytes) : std::nullopt;
    std::optional<std::vector<AppcastItem>> items;
    if (signature && verifySignature(m_information, *signature, m_key))
        items = readAppcast(m_information, platformName());
    m_information.clear();
    if (!items)
        return;
    std::erase_if(*items, [](const AppcastItem& item) { return !isAllowedUrl(widen(item.url)); });
    if (const std::optional<AppcastItem> newest = newestUpdate(*items, m_settings.currentVersion))
        offer(*newest);
}

void AutoUpgrader::offer(const AppcastItem& item)
{
    m_offered = item;
    std::wstring text = arg(tr(L"发现新版本 %1（当前版本 %2）。"), { widen(item.version), widen(m_settings.currentVersion) });
    if (!item.message.empty())
        text += L"\n\n" + widen(item.message);
    text += tr(L"\n\n现在下载并更新吗？");
    m_boxes.show({ Boxes::Kind::Update, ProgramTitle, text, MB_YESNO | MB_ICONQUESTION,
        { { IDYES, tr(L"立即更新") }, { IDNO, tr(L"以后再说") } }, [this](int answer) {
            if (answer == IDYES)
                download();
        } });
}

void AutoUpgrader::download()
{
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_progress = std::make_unique<UpdateProgress>(m_owner, arg(tr(L"正在下载新版本 %1……"), { widen(m_offered.version) }),
        m_offered.length, [cancel = m_cancel] { *cancel = true; });
    // The bar moves by thousandths: no more posts to the window than that.
    auto shownStep = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto progress = [inbox = m_inbox, this, shownStep, total = m_offered.length](std::size_t received) {
        const std::uint64_t step = received * 1000 / total;
        if (shownStep->exchange(step) != step)
            inbox->post([this, received] {
                if (m_progress)
                    m_progress->setReceived(received);
            });
    };
    const DownloadLimits limits { static_cast<std::size_t>(m_offered.length), std::chrono::milliseconds(0),
        MinimumBytesPerSecond, m_settings.rateWindow };
    // Checked on the download's thread: a large file's signature takes a moment the window need not wait.
    downloadFile(widen(m_offered.url), limits, progress, m_cancel,
        [inbox = m_inbox, this, key = m_key, offered = m_offered](PageDownload file) {
            const bool genuine = file.outcome == PageDownload::Outcome::Done && file.bytes.size() == offered.length
                && update::shared::verifySignature(file.bytes, offered.signature, key);
            inbox->post([this, outcome = file.outcome, genuine, bytes = std::move(file.bytes)] {
                downloaded(outcome, genuine, bytes);
            });
        });
}

void AutoUpgrader::downloaded(PageDownload::Outcome outcome, bool genuine, std::string bytes)
{
    m_progress.reset();
    m_cancel.reset();
    const std::wstring unchanged = tr(L"\n程序没有任何改动。");
    using Outcome = PageDownload::Outcome;
    switch (outcome) {
    case Outcome::Done:
        // The exact length, and a signature over exactly these bytes, before anything is written.
        if (genuine) {
            install(bytes);
            return;
        }
        tell(MB_ICONWARNING, tr(L"下载的新版本文件与更新信息不符（大小或签名不对），已丢弃。") + unchanged);
        return;
    case Outcome::TooLarge:
        tell(MB_ICONWARNING, tr(L"下载的新版本文件比更新信息所说的大，已放弃。") + unchanged);
        return;
    case Outcome::TimedOut:
        tell(MB_ICONWARNING, tr(L"下载新版本超时：更新服务器发送得太慢，已放弃。") + unchanged);
        return;
    case Outcome::Unreachable:
        tell(MB_ICONWARNING, tr(L"下载新版本时与更新服务器的连接中断了。") + unchanged);
        return;
    case Outcome::Missing:
        tell(MB_ICONWARNING, tr(FileMissingText) + unchanged);
        return;
    case Outcome::Refused:
        tell(MB_ICONWARNING, tr(L"新版本的下载地址不安全，已放弃更新。") + unchanged);
        return;
    case Outcome::Cancelled:
        return;
    }
}

void AutoUpgrader::install(const std::string& bytes)
{
    const ReplaceResult result = replaceProgram(m_settings.programPath, bytes);
    switch (result.status) {
    case ReplaceResult::Status::PerMachine:
        tell(MB_ICONWARNING,
            arg(tr(PerMachineText),
                { result.target }));
        return;
    case ReplaceResult::Status::NotOwnProgram:
        tell(MB_ICONWARNING,
            arg(tr(NotOwnProgramText),
                { result.target }));
        return;
    case ReplaceResult::Status::NotWritable:
        tell(MB_ICONWARNING,
            arg(tr(NotWritableText),
                { result.target }));
        return;
    case ReplaceResult::Status::Failed:
        tell(MB_ICONERROR, arg(tr(L"无法写入新版本：%1\n程序没有任何改动。"), { result.error }));
        return;
    case ReplaceResult::Status::Installed:
        break;
    }
    if (m_restartAllowed && !m_restartAllowed()) {
        tell(MB_ICONINFORMATION, tr(L"新版本已安装，将在下次启动时生效。"));
        return;
    }
    restart(result.target);
}

void AutoUpgrader::restart(const std::wstring& program)
{
    // The new program takes this one's place, with this one's arguments; then this one ends, as "退出程序" does.
    std::wstring commandLine = L"\"" + program + L"\" " + ::PathGetArgsW(::GetCommandLineW());
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    // This one is ending: the new one must not find its mutex and hand its command line over to it.
    handover::stepDown();
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
            &process)) {
        // This one goes on; a start meanwhile may have taken the name, and then this one simply runs beside it.
        handover::becomeInstance();
        tell(MB_ICONWARNING, tr(L"新版本已经安装好了，但无法启动它，请手动重新启动本程序。"));
        return;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    ::DestroyWindow(m_owner);
}

void AutoUpgrader::tell(UINT icon, const std::wstring& text)
{
    m_boxes.show({ Boxes::Kind::Update, ProgramTitle, text, MB_OK | icon });
}

} // namespace zrv::win
