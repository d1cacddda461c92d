// SPDX-License-Identifier: GPL-3.0-or-later
#include "Installer.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zrv::update {

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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

} // namespace

InstallResult replaceProgram(const QString& programPath, const QByteArray& bytes)
{
    InstallResult result;
    result.target = QFileInfo(programPath).canonicalFilePath();
    if (result.target.isEmpty()) {
        result.target = programPath;
        result.error = QStringLiteral("the program file is not there");
        return result;
    }
    const QByteArray target = QFile::encodeName(result.target);
    struct stat old
    {
    };
    if (::stat(target.constData(), &old) != 0 || !S_ISREG(old.st_mode)) {
        result.error = QStringLiteral("the program is not a regular file");
        return result;
    }

    // Next to the program, so that the rename stays on one file system and is atomic.
    const QFileInfo info(result.target);
    QByteArray temporary = QFile::encodeName(
        info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".update-XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        result.status
            = isPermissionError(error) ? InstallResult::Status::NotWritable : InstallResult::Status::Failed;
        result.error = errorText(error);
        return result;
    }
    auto fail = [&](int error, bool closed) {
        if (!closed)
            ::close(fd);
        ::unlink(temporary.constData());
        result.status
            = isPermissionError(error) ? InstallResult::Status::NotWritable : InstallResult::Status::Failed;
        result.error = errorText(error);
        return result;
    };
    // The permission bits only: set-user-ID and the like are not carried over to a downloaded file.
    if (!writeAll(fd, bytes) || ::fchmod(fd, old.st_mode & 0777) != 0 || ::fsync(fd) != 0)
        return fail(errno, false);
    if (::close(fd) != 0)
        return fail(errno, true);
    if (::rename(temporary.constData(), target.constData()) != 0)
        return fail(errno, true);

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

} // namespace zrv::update
