// SPDX-License-Identifier: GPL-3.0-or-later
// Where a window with a place of its own goes on this screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace zrv {

// At its own place when the whole window (frame included) fits there within the screen's available area;
// else centred on that area (its top left corner kept on the area when the window is larger).
QPoint placement(const QPoint& ownPlace, const QSize& frameSize, const QRect& available);

// Moves the window (before it is shown) by placement(), on the screen that holds its own place.
void placeWindow(QWidget* window, const QPoint& ownPlace);

} // namespace zrv
