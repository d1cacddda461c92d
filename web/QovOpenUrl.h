// SPDX-License-Identifier: GPL-3.0-or-later
// Opens a web page in the user's browser, a new window or tab each time.
#pragma once

#include <QObject>
#include <QUrl>

class QWidget;

class TQovOpenUrl : public QObject
{
    Q_OBJECT
public:
    explicit TQovOpenUrl(QWidget* owner);

    void OpenUrl(const QUrl& url);

private:
    QWidget* m_owner;
};
