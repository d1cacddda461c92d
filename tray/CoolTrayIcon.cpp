// SPDX-License-Identifier: GPL-3.0-or-later
#include "CoolTrayIcon.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

TCoolTrayIcon::TCoolTrayIcon(QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
{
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

bool TCoolTrayIcon::IconVisible() const
{
    return m_icon && m_icon->isVisible();
}

void TCoolTrayIcon::ShowIcon()
{
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(m_image, this);
        m_icon->setContextMenu(m_popupMenu);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick)
                emit OnDblClick();
        });
    }
    m_icon->show();
}
