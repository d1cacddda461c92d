// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "ProgramInfo.h"
#include "Text.h"
#include "TimeOfDay.h"
#include "Translation.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>

namespace zrv::win {

namespace {

// Qt's own words for what its command-line parser refuses and for its help's headings, which the Linux
// program shows: the English source and Qt's Chinese translation.
std::wstring qtText(const wchar_t* english, const wchar_t* chinese)
{
    // Any language other than English gets Qt's Chinese wording.
    return language() == Language::English ? english : chinese;
}

// Only the command and the error are set; every other field keeps its default.
Request usageError(std::wstring text)
{
    Request request;
    request.command = Request::Command::UsageError;
    request.error = std::move(text);
    return request;
}

// Columns on a console: Chinese characters take two.
std::size_t columns(std::wstring_view text)
{
    std::size_t width = 0;
    for (const wchar_t c : text)
        width += c >= 0x2E80 ? 2 : 1;
    return width;
}

struct Option
{
    const wchar_t* names; // as the help shows them
    const wchar_t* description;
};

} // namespace

Request parseCommandLine(const std::vector<std::wstring>& arguments)
{
    std::vector<std::wstring> times;
    std::vector<std::wstring> positional;
    bool cancel = false, status = false, hide = false, dryRun = false, help = false, version = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        // Every argument after "--" is positional, even one that starts with '-'.
        if (argument == L"--") {
            positional.insert(
                positional.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            break;
        }
        // A lone "-" and anything not starting with '-' are positional and are refused further
        // down.
        if (argument.size() < 2 || argument[0] != L'-') {
            positional.push_back(argument);
            continue;
        }
        // "-name" reads as "--name", as the Linux program's parser is told to.
        std::wstring name = argument.substr(argument.compare(0, 2, L"--") == 0 ? 2 : 1);
        std::optional<std::wstring> value;
        // "--at=23:00" splits into the name "at" and the value "23:00"; "--at=" gives an empty
        // value rather than none.
        if (const std::size_t equals = name.find(L'='); equals != std::wstring::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        if (name == L"at") {
            if (!value) {
                // A trailing "--at" is an error; otherwise the next argument is taken as the time
                // whatever it is, even "--cancel".
                if (i + 1 >= arguments.size())
                    return usageError(
                        arg(qtText(L"Missing value after '%1'.", L"“%1”之后缺少值。"), { argument }));
                value = arguments[++i];
            }
            // Every --at is collected here so that a second one can be refused below rather than
            // silently replacing the first.
            times.push_back(*value);
            continue;
        }
        // With one dash read as two, "-h", "--h", "-help" and "--help" all mean help.
        bool* flag = name == L"cancel"        ? &cancel
            : name == L"status"               ? &status
            : name == L"hide"                 ? &hide
            : name == L"dry-run"              ? &dryRun
            : name == L"version"              ? &version
            : name == L"help" || name == L"h" ? &help
                                              : nullptr;
        if (!flag)
            return usageError(arg(qtText(L"Unknown option '%1'.", L"未知选项“%1”。"), { name }));
        // Flags take no value: "--hide=1" is refused, quoting "--hide".
        if (value)
            return usageError(arg(qtText(L"Unexpected value after '%1'.", L"“%1”之后的异常值。"),
                { argument.substr(0, argument.find(L'=')) }));
        *flag = true;
    }
    // Asking for help or the version answers that and nothing else, whatever else is on the line.
    if (help) {
        Request request;
        request.command = Request::Command::Help;
        return request;
    }
    if (version) {
        Request request;
        request.command = Request::Command::Version;
        return request;
    }
    if (!positional.empty()) {
        std::wstring joined;
        for (const std::wstring& each : positional)
            joined += (joined.empty() ? L"" : L" ") + each;
        // All positional arguments are quoted together, joined by single spaces.
        return usageError(arg(tr(L"多余的参数：%1"), { joined }));
    }
    const int actions = (times.empty() ? 0 : 1) + (cancel ? 1 : 0) + (status ? 1 : 0);
    // "--at 1:00 --cancel" gives two actions and "--at 1:00 --at 2:00" gives one action but two
    // times; both are refused.
    if (actions > 1 || times.size() > 1)
        return usageError(tr(L"--at、--cancel 和 --status 只能选用其中一个，并且只能用一次。"));

    Request request;
    request.hide = hide;
    request.dryRun = dryRun;
    if (cancel || status) {
        // --hide and --dry-run only shape a start, so pairing them with --cancel or --status is a
        // usage error.
        if (hide || dryRun)
            return usageError(tr(L"--hide 和 --dry-run 只用于启动程序，不能与 --cancel 或 --status 同用。"));
        request.command = cancel ? Request::Command::Cancel : Request::Command::Status;
        return request;
    }
    if (!times.empty()) {
        // Anything but the ASCII of a time is refused by the rule, whatever UTF-8 makes of it.
        request.at = parseTimeOfDay(times.front().size() <= 8 ? narrow(times.front()) : std::string());
        // Text longer than eight characters reaches the parser as an empty string and is refused;
        // the message quotes what the user wrote.
        if (!request.at)
            return usageError(invalidTimeMessage(times.front()));
    }
    // With no --at, --cancel or --status, the command stays at its default and at stays unset,
    // with only hide and dryRun taken from the line.
    return request;
}

std::vector<std::wstring> processArguments()
{
    std::vector<std::wstring> arguments;
    int count = 0;
    LPWSTR* split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // The first element, the program's own path, is skipped; if splitting fails, split is null and
    // the list stays empty.
    for (int i = 1; split && i < count; ++i)
        arguments.emplace_back(split[i]);
    ::LocalFree(split);
    return arguments;
}

std::wstring invalidTimeMessage(std::wstring_view text)
{
    // Enough of the text to recognise it, however much a caller sent.
    constexpr std::size_t Quoted = 24;
    const std::wstring shown
        = text.size() > Quoted ? std::wstring(text.substr(0, Quoted)) + L"\u2026" : std::wstring(text);
    return arg(tr(L"无效的时间“%1”：请写成 时:分 或 时:分:秒（24小时制），例如 23:00。"), { shown });
}

std::wstring helpText()
{
    // The options table keeps only placeholder's c_str() pointer, so placeholder must outlive the
    // table.
    const std::wstring placeholder = L"--at <" + tr(L"时:分[:秒]") + L">";
    const Option options[] = {
        { placeholder.c_str(),
            L"今天在这个时刻关机（24小时制：时:分 或 时:分:秒），"
            L"规则与“开  始”按钮相同。程序已在运行时，由它来倒计时。" },
        { L"--cancel", L"停止正在运行的倒计时。" },
        { L"--status", L"显示一行状态：空闲，或者关机时间和剩余时间。" },
        { L"--hide", L"启动时不打开窗口，只在系统托盘里显示图标。" },
        { L"--dry-run", L"试运行：到时只显示提示，不真的关机。" },
        { L"--version", L"显示版本号。" },
        { L"-h, --help", L"显示这段帮助。" },
    };
    std::size_t width = 0;
    for (const Option& option : options)
        width = std::max(width, columns(option.names));
    std::wstring text
        = arg(qtText(L"Usage: %1", L"用法：%1"), { L"zrv_shutdown " + qtText(L"[options]", L"[选项]") })
        + L"\n" + tr(L"在选定的时刻关闭计算机。") + L"\n\n" + qtText(L"Options:", L"选项：") + L"\n";
    for (const Option& option : options) {
        const std::wstring names = option.names;
        // Descriptions start two columns past the widest name: if the widest were 17 columns,
        // "--cancel" would be followed by 11 spaces. Each description goes through tr() only here.
        text += L"  " + names + std::wstring(width - columns(names) + 2, L' ') + tr(option.description)
            + L"\n";
    }
    return text
        + tr(L"\n退出状态：\n"
             L"  0  成功\n"
             L"  1  --cancel：没有正在运行的倒计时\n"
             L"  2  时间被拒绝，或用法错误\n"
             L"  3  --status：程序没有在运行\n"
             L"  4  正在运行的程序或会话总线没有回应，名称被另一个程序占用，或者无法打开窗口\n");
}

std::wstring versionText()
{
    return std::wstring(L"zrv_shutdown ") + ZRV_VERSION_WTEXT + L"\n";
}

} // namespace zrv::win
