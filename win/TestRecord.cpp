// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestRecord.h"

#include "Text.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace zrv::win {

void appendTestRecord(const wchar_t* variable, std::wstring_view line)
{
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(variable, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    // One line per record: line ends inside it are written as "\n".
    std::string text;
    for (const char c : narrow(line))
        text += c == '\n' ? std::string("\\n") : std::string(1, c);
    if (std::FILE* file = ::_wfopen(path, L"ab")) {
        std::fprintf(file, "%s\n", text.c_str());
        std::fclose(file);
    }
}

} // namespace zrv::win
