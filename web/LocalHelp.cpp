// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocalHelp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace zrv {

QUrl localHelpUrl()
{
    const QString page = QStringLiteral("zrv_shutdown/zrv_shutdown.html");
    const QDir programDir(QCoreApplication::applicationDirPath());
    // Tried in order and the first existing file wins: the share directory beside the program's
    // own prefix, then the one two levels up (tests run deeper in the build tree), then the
    // built-in prefix.
    const QStringList candidates { programDir.filePath(QStringLiteral("../share/") + page),
        programDir.filePath(QStringLiteral("../../share/") + page),
        QStringLiteral(ZRV_INSTALL_DATADIR "/") + page };
    for (const QString& candidate : candidates) {
        const QFileInfo file(candidate);
        if (file.isFile())
            return QUrl::fromLocalFile(file.canonicalFilePath());
    }
    // An empty URL when no candidate is a file.
    return {};
}

} // namespace zrv
