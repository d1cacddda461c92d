// SPDX-License-Identifier: GPL-3.0-or-later
// The small panel that shows the maker's notice page.
#pragma once

#include <QTextBrowser>
#include <QUrl>

class TWebBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit TWebBrowser(QWidget* parent = nullptr);

    void Navigate(const QUrl& url);
};
