// SPDX-License-Identifier: GPL-3.0-or-later
#include "QovOpenUrl.h"

#include "MessageBox.h"

#include <QDesktopServices>
#include <QWidget>

TQovOpenUrl::TQovOpenUrl(QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
{
}

void TQovOpenUrl::OpenUrl(const QUrl& url)
{
    // The desktop's launcher (xdg-open on X11) is started detached, so a page that does not load is the
    // browser's affair; we only hear about it when no launcher could be started at all.
    if (!QDesktopServices::openUrl(url)) {
        zrv::MessageBox::error(m_owner,
            QStringLiteral("无法打开网页 %1：没有找到可以打开网页的浏览器。").arg(url.toDisplayString()));
    }
}
