// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the running program cannot be renamed over, so the update check is built off there and nothing
// is ever installed.
#include "Installer.h"

#include <QCoreApplication>

namespace zrv::update {

InstallResult replaceProgram(const QString& programPath, const QByteArray&, const InstallRules&)
{
    InstallResult result;
    result.target = programPath;
    result.status = InstallResult::Status::NotOwnProgram;
    result.error = QCoreApplication::translate("zrv::update::Installer", "此版本不能自动更新");
    return result;
}

int removeStaleUpdateFiles(const QString&, const QString&)
{
    return 0;
}

} // namespace zrv::update
