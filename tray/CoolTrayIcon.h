// SPDX-License-Identifier: GPL-3.0-or-later
// The notification-area icon of the main window.
#pragma once

#include <QIcon>
#include <QObject>

class QMenu;
class QSystemTrayIcon;
class QWidget;

class TCoolTrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TCoolTrayIcon(QWidget* owner);
    ~TCoolTrayIcon() override;

    void setMinimizeToTray(bool on) { m_minimizeToTray = on; }
    bool MinimizeToTray() const { return m_minimizeToTray; }
    void setIcon(const QIcon& icon);
    void setIconIndex(int index) { m_iconIndex = index; }
    int IconIndex() const { return m_iconIndex; }
    void setPopupMenu(QMenu* menu);
    QMenu* PopupMenu() const { return m_popupMenu; }

    bool IconVisible() const;
    void ShowIcon();

signals:
    void OnDblClick();

private:
    QWidget* m_owner;
    QSystemTrayIcon* m_icon = nullptr;
    QIcon m_image;
    QMenu* m_popupMenu = nullptr;
    bool m_minimizeToTray = false;
    int m_iconIndex = 0;
};
