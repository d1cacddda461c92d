// SPDX-License-Identifier: GPL-3.0-or-later
#include "CoolTrayIcon.h"

#include "Application.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>

TCoolTrayIcon::TCoolTrayIcon(QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
{
    owner->installEventFilter(this);
}

TCoolTrayIcon::~TCoolTrayIcon() = default;

void TCoolTrayIcon::setIcon(const QIcon& icon)
{
    m_image = icon;
    if (m_icon)
        m_icon->setIcon(icon);
}

void TCoolTrayIcon::setPopupMenu(QMenu* menu)
{
    m_popupMenu = menu;
    if (m_icon)
        m_icon->setContextMenu(menu);
}

void TCoolTrayIcon::setToolTip(const QString& text)
{
    m_hint = text;
    if (m_icon)
        m_icon->setToolTip(text);
}

bool TCoolTrayIcon::IconVisible() const
{
    return m_icon && m_icon->isVisible();
}

void TCoolTrayIcon::ShowIcon()
{
    if (!m_icon) {
        // Made at first use: Qt picks the kind of tray (StatusNotifierItem or XEmbed) when the icon is made,
        // and the desktop may have got its panel only after the program started.
        m_icon = new QSystemTrayIcon(m_image, this);
        m_icon->setContextMenu(m_popupMenu);
        m_icon->setToolTip(m_hint);
        connect(m_icon, &QSystemTrayIcon::activated, this, &TCoolTrayIcon::iconActivated);
    }
    // Either kind of icon comes back by itself when the panel restarts: Qt registers the item again with
    // a new StatusNotifierWatcher, and docks again into a new XEmbed tray.
    m_icon->show();
}

void TCoolTrayIcon::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        emit OnDblClick();
        break;
    case QSystemTrayIcon::Trigger:
        // StatusNotifierItem panels never send a double click: their activation (a click on the item in the
        // panel) stands for it. An XEmbed icon gets the real mouse instead, and its activation comes with the
        // button down on our own icon window; there only the double click restores.
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            emit OnDblClick();
        break;
    default:
        break;
    }
}

void TCoolTrayIcon::MinimizeMainWindow()
{
    if (!m_owner->isVisible() || m_owner->isMinimized())
        return;
    // Straight to the tray when the tray takes the window. Minimizing it ourselves first would mark it iconic
    // in its X11 hints, and the window manager (openbox) reads those hints again when the window comes back
    // from the tray, before Qt has reset them: it iconified the window again, and the double click on the
    // icon seemed lost.
    if (trayTakesWindow())
        sendToTray();
    else
        m_owner->showMinimized();
}

void TCoolTrayIcon::RestoreMainWindow()
{
    if (m_owner->isVisible() && !m_owner->isMinimized())
        return;
    m_owner->setWindowState(m_owner->windowState() & ~Qt::WindowMinimized);
    m_owner->show();
    m_owner->raise();
    m_owner->activateWindow();
}

bool TCoolTrayIcon::trayTakesWindow() const
{
    // Only hide the window if a tray icon is there to bring it back; otherwise it stays an ordinary
    // minimized window with its taskbar entry.
    return m_minimizeToTray && QSystemTrayIcon::isSystemTrayAvailable();
}

void TCoolTrayIcon::sendToTray()
{
    ShowIcon();
    m_owner->hide();
}

void TCoolTrayIcon::hideToTray()
{
    if (!m_owner->isVisible() || !m_owner->isMinimized() || !trayTakesWindow())
        return;
    sendToTray();
}

bool TCoolTrayIcon::ApplicationEnding() const
{
    // isSavingSession: the session manager may close windows while it asks the program to save.
    return zrv::Application::ending() || qApp->isSavingSession();
}

bool TCoolTrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && watched == m_owner && m_minimizeToTray
        && m_owner->isMinimized()) {
        // Not inside the state change itself: the window system is still busy minimizing the window.
        QMetaObject::invokeMethod(this, &TCoolTrayIcon::hideToTray, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
