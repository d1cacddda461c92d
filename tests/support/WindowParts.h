// SPDX-License-Identifier: GPL-3.0-or-later
// Reaches the main window's described components by their field names (each is its objectName), so that
// tests click, read and trigger them as a user would without the window opening its members to them.
#pragma once

#include <QAction>
#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <QTimerEvent>

#include <stdexcept>

namespace zrv::test {

template <typename T = QObject>
T* part(const QObject* window, const char* name)
{
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        throw std::logic_error(std::string("the window has no component ") + name);
    return found;
}

// Lets a running timer fire now, through its own timeout signal.
inline void fire(QTimer* timer)
{
    QTimerEvent event(timer->timerId());
    QCoreApplication::sendEvent(timer, &event);
}

} // namespace zrv::test
