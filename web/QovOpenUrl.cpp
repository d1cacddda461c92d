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
    if (!QDesktopServices::openUrl(url))
        zrv::MessageBox::error(m_owner, tr("无法打开网页 %1：没有可用的浏览器。").arg(url.toString()));
}
