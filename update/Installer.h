// SPDX-License-Identifier: GPL-3.0-or-later
// Puts a verified new version of the program in place of the old one, in one step, and only ever this
// program's own file.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace zrv::update {

struct InstallResult
{
    enum class Status {
        Installed,
        NotOwnProgram, // not the running program's own file, not owned by this user, or run as root
        NotWritable, // the program's folder may not be written to by this user
        Failed,
    };
    Status status = Status::Failed;
    QString target; // the program file that was, or would have been, replaced
    QString error; // for the user, in the user's language
};

struct InstallRules
{
    // The file the program must be: the running executable.
    QString runningExecutable = QStringLiteral("/proc/self/exe");
    // The program's file name; anything else (a loader, an interpreter) is not replaced.
    QString programName = QStringLiteral("zrv_shutdown");
    // Tests only: called between writing the new file and renaming it over the old one.
    std::function<void()> beforeRename;
};

// Writes bytes next to the program (symbolic links resolved), with the old file's permission bits, and
// renames the result over it. Until that rename the old file is untouched, and on any failure it stays as it
// was. Only a regular file that is the running executable (same device and inode), carries the program's
// name and belongs to the effective user, who is not root, is replaced: a file that a package manager or
// an administrator put in place is theirs to update.
InstallResult replaceProgram(
    const QString& programPath, const QByteArray& bytes, const InstallRules& rules = {});

// Removes the temporary files that an install interrupted by a crash left next to the program: this user's
// ".NAME.update-XXXXXX" files that no running install holds. Returns how many were removed.
int removeStaleUpdateFiles(
    const QString& programPath, const QString& programName = QStringLiteral("zrv_shutdown"));

} // namespace zrv::update
