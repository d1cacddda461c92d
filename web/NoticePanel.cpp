// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoticePanel.h"

TWebBrowser::TWebBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
}

void TWebBrowser::Navigate(const QUrl& url)
{
    Q_UNUSED(url);
}
