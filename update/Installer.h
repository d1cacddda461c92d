// SPDX-License-Identifier: GPL-3.0-or-later
// Puts a verified new version of the program in place of the old one, in one step.
#pragma once

#include <QByteArray>
#include <QString>

namespace zrv::update {

struct InstallResult
{
    enum class Status {
        Installed,
        NotWritable, // the program's folder may not be written to by this user
        Failed,
    };
    Status status = Status::Failed;
    QString target; // the program file that was, or would have been, replaced
    QString error;
};

// Writes bytes next to the program (symbolic links resolved), with the old file's permission bits, and
// renames the result over it. Until that rename the old file is untouched, and on any failure it stays as it
// was.
InstallResult replaceProgram(const QString& programPath, const QByteArray& bytes);

} // namespace zrv::update
