// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace zrv {

QPoint placement(const QPoint& ownPlace, const QSize& frameSize, const QRect& available)
{
    if (available.contains(QRect(ownPlace, frameSize)))
        return ownPlace;
    const int left = available.left() + (available.width() - frameSize.width()) / 2;
    const int top = available.top() + (available.height() - frameSize.height()) / 2;
    return { std::max(left, available.left()), std::max(top, available.top()) };
}

void placeWindow(QWidget* window, const QPoint& ownPlace)
{
    QScreen* screen = QGuiApplication::screenAt(ownPlace);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        window->move(ownPlace);
        return;
    }
    // Before the first show the frame is not known yet (the window manager adds it): then this is the
    // window's own size.
    window->move(placement(ownPlace, window->frameGeometry().size(), screen->availableGeometry()));
}

} // namespace zrv
