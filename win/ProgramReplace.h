// SPDX-License-Identifier: GPL-3.0-or-later
// Puts a verified new version of the program in place of the running one, and only ever this user's own copy.
// Windows does not let a running program's file be overwritten, but it may be renamed: the running file is
// moved aside, the new one takes its name, and the program that starts next removes what was moved aside.
#pragma once

#include <string>
#include <string_view>

namespace zrv::win {

struct ReplaceResult
{
    enum class Status {
        Installed,
        PerMachine, // installed for every user (Program Files, Windows): the installer's to update
        NotOwnProgram, // not a file named zrv_shutdown.exe
        NotWritable, // the program's folder may not be written to by this user
        Failed,
    };
    Status status = Status::Failed;
    std::wstring target; // the program file that was, or would have been, replaced
    std::wstring error; // for the user
};

// The running program's file, as Windows started it.
std::wstring runningProgramPath();

// Writes bytes next to the program as NAME.update-N, moves the program to NAME.old-N and gives the new file
// its name. Until then the program file is untouched, and on any failure it is as it was.
ReplaceResult replaceProgram(const std::wstring& programPath, std::string_view bytes);

// Removes what replaceProgram() left next to the program: versions moved aside (once they no longer run) and a
// new file that a crash kept from its place. Waits up to waitMs for a replaced version that is still ending.
void removeReplacedFiles(const std::wstring& programPath, unsigned waitMs);

} // namespace zrv::win
