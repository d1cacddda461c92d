// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows program's command line: the options, rules, texts and exit statuses of the Linux program's
// (cli/CommandLine), read without Qt. A running instance reads a second start's arguments with it too.
#pragma once

#include "ExitStatus.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zrv::win {

using enum zrv::ExitStatus;

struct Request
{
    enum class Command {
        Start, // open the window (or raise the running one), arming it when `at` is set
        Cancel,
        Status,
        Help,
        Version,
        UsageError,
    };

    Command command = Command::Start;
    std::optional<std::int64_t> at; // milliseconds since midnight
    bool hide = false;
    bool dryRun = false;
    std::wstring error; // for UsageError, in the user's language
};

// The arguments after the program's name.
Request parseCommandLine(const std::vector<std::wstring>& arguments);
// This process's arguments after the program's name.
std::vector<std::wstring> processArguments();

std::wstring invalidTimeMessage(std::wstring_view text);
std::wstring helpText();
std::wstring versionText();

} // namespace zrv::win
