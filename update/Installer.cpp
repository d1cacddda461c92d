// SPDX-License-Identifier: GPL-3.0-or-later
#include "Installer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zrv::update {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("zrv::update::Installer", text);
}

// The C library's texts follow the C locale here, which is English: the user reads Chinese.
QString errorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return tr("权限不够");
    case EROFS:
        return tr("文件系统是只读的");
    case ENOSPC:
        return tr("磁盘空间不足");
    case EDQUOT:
        return tr("超出了磁盘配额");
    case EFBIG:
        return tr("文件太大（超出了文件大小的限制）");
    case EIO:
        return tr("读写出错");
    case ENOENT:
        return tr("文件或文件夹不存在");
    case ETXTBSY:
        return tr("文件正在使用中");
    default:
        return tr("系统错误 %1（%2）").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

bool isPermissionError(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

QString temporaryPrefix(const QString& programName)
{
    return QStringLiteral(".") + programName + QStringLiteral(".update-");
}

} // namespace

InstallResult replaceProgram(const QString& programPath, const QByteArray& bytes, const InstallRules& rules)
{
    InstallResult result;
    result.target = QFileInfo(programPath).canonicalFilePath();
    if (result.target.isEmpty()) {
        result.target = programPath;
        result.error = tr("程序文件 %1 不存在").arg(programPath);
        return result;
    }
    const QByteArray target = QFile::encodeName(result.target);
    struct stat old
    {
    };
    if (::stat(target.constData(), &old) != 0 || !S_ISREG(old.st_mode)) {
        result.error = tr("程序 %1 不是普通文件").arg(result.target);
        return result;
    }
    // Started through the loader, the "program" is the loader; through a link or a stale path, some other
    // file; as root, or in someone else's file, one that a package manager or an administrator put there.
    struct stat running
    {
    };
    const bool isRunningProgram
        = ::stat(QFile::encodeName(rules.runningExecutable).constData(), &running) == 0
        && running.st_dev == old.st_dev && running.st_ino == old.st_ino;
    const QFileInfo info(result.target);
    if (!isRunningProgram || info.fileName() != rules.programName || ::geteuid() == 0
        || old.st_uid != ::geteuid()) {
        result.status = InstallResult::Status::NotOwnProgram;
        return result;
    }

    // Under a file-size limit the kernel would kill us mid-write; a write error is reported instead.
    std::signal(SIGXFSZ, SIG_IGN);

    // Next to the program, so that the rename stays on one file system and is atomic.
    QByteArray temporary = QFile::encodeName(
        info.absolutePath() + QLatin1Char('/') + temporaryPrefix(info.fileName()) + "XXXXXX");
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        result.status
            = isPermissionError(error) ? InstallResult::Status::NotWritable : InstallResult::Status::Failed;
        result.error = errorText(error);
        return result;
    }
    // Held until the rename: removeStaleUpdateFiles() of another instance leaves a live install alone.
    ::flock(fd, LOCK_EX);
    auto fail = [&](int error) {
        ::unlink(temporary.constData());
        ::close(fd);
        result.status
            = isPermissionError(error) ? InstallResult::Status::NotWritable : InstallResult::Status::Failed;
        result.error = errorText(error);
        return result;
    };
    // The permission bits only: set-user-ID and the like are not carried over to a downloaded file.
    if (!writeAll(fd, bytes) || ::fchmod(fd, old.st_mode & 0777) != 0 || ::fsync(fd) != 0)
        return fail(errno);
    if (rules.beforeRename)
        rules.beforeRename();
    if (::rename(temporary.constData(), target.constData()) != 0)
        return fail(errno);
    ::close(fd);

    // Make the rename itself durable; the new program is in place whether or not this succeeds.
    const int folder
        = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    result.status = InstallResult::Status::Installed;
    return result;
}

int removeStaleUpdateFiles(const QString& programPath, const QString& programName)
{
    const QString program = QFileInfo(programPath).canonicalFilePath();
    if (program.isEmpty())
        return 0;
    const QString prefix = temporaryPrefix(programName);
    const QDir folder = QFileInfo(program).absoluteDir();
    int removed = 0;
    const QStringList names = folder.entryList(
        { prefix + QStringLiteral("??????") }, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info
        {
        };
        // Only this user's files, and none that an install running now still holds.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace zrv::update
