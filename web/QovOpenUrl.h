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

    // Returns at once; when the page cannot be opened the user is told in an error box, later if the
    // desktop's launcher has to say so first.
    void OpenUrl(const QUrl& url);

private:
    void cannotOpen(const QUrl& url);

    QWidget* m_owner;
};
