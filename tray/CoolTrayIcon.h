// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's notification-area icon and its close-to-tray behaviour, over QSystemTrayIcon.
#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

class QMenu;
class QWidget;

class TCoolTrayIcon : public QObject
{
    Q_OBJECT
public:
    // owner: the main window, which the icon hides and brings back.
    explicit TCoolTrayIcon(QWidget* owner);
    ~TCoolTrayIcon() override;

    // Minimizing the main window hides it and its taskbar entry, and shows the icon.
    void setMinimizeToTray(bool on) { m_minimizeToTray = on; }
    bool MinimizeToTray() const { return m_minimizeToTray; }
    // The component's own image. IconIndex would pick one from an image list; there is none, so the
    // icon always shows this image.
    void setIcon(const QIcon& icon);
    void setIconIndex(int index) { m_iconIndex = index; }
    int IconIndex() const { return m_iconIndex; }
    // Opens on a right click on the icon, or is handed to the panel as the item's menu.
    void setPopupMenu(QMenu* menu);
    QMenu* PopupMenu() const { return m_popupMenu; }
    // The hint over the icon; kept for an icon made later.
    void setToolTip(const QString& text);
    QString Hint() const { return m_hint; }

    bool IconVisible() const;
    // Shows the icon; once shown it stays until the program ends.
    void ShowIcon();

    // Minimizes the main window unless it is minimized already (or in the tray); with MinimizeToTray and a
    // tray at hand, sends it straight to the tray.
    void MinimizeMainWindow();
    // Brings the main window back from the tray or from being minimized, shown and active, in the state it
    // had before; does nothing while it is shown.
    void RestoreMainWindow();
    // True while the session or the system ends the program: its close requests must not be refused. The
    // session's end is known only to zrv::Application; under another application object only a session
    // save counts.
    bool ApplicationEnding() const;

signals:
    // A double click on the icon, or a panel's activation of it.
    void OnDblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool trayTakesWindow() const;
    void sendToTray();
    void hideToTray();
    void iconActivated(QSystemTrayIcon::ActivationReason reason);

    QWidget* m_owner;
    QSystemTrayIcon* m_icon = nullptr;
    QIcon m_image;
    QMenu* m_popupMenu = nullptr;
    QString m_hint;
    bool m_minimizeToTray = false;
    int m_iconIndex = 0;
};
