// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the controls and components of the program and the handlers that wire them to the
// countdown and the power-off.
#pragma once

#include "Countdown.h"
#include "PowerOff.h"

#include <QPointer>
#include <QTimeEdit>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QTimer;
class TauAutoUpgrader;
class TCoolTrayIcon;
class TQovOpenUrl;
class TSkinData;
class TWebBrowser;

// The time field: a time edit whose Tab key moves on to the next control.
class TDateTimePicker : public QTimeEdit
{
    Q_OBJECT
public:
    explicit TDateTimePicker(QWidget* parent = nullptr);

protected:
    bool focusNextPrevChild(bool next) override;
};

class TMainFrm : public QWidget
{
    Q_OBJECT
public:
    TMainFrm(const zrv::Clock& clock, zrv::PowerOff& power, QWidget* parent = nullptr);
    ~TMainFrm() override;

    QPushButton* Button1;
    TDateTimePicker* DateTimePicker1;
    TCoolTrayIcon* cltrycn1;
    QMenu* pm1;
    QAction* N1;
    QAction* N2;
    QLabel* lbl1;
    QTimer* tmr;
    QLabel* lbl2;
    QProgressBar* pb1;
    QPushButton* Button2;
    TWebBrowser* WebBrowser1;
    QLabel* lbl3;
    QPushButton* btn1;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* btn2;
    TQovOpenUrl* qovpnrl1;
    TauAutoUpgrader* auAutoUpgrader1;
    TSkinData* SkinData1;
    double FShutdownTime = 0.0;

    void Button1Click();
    void N1Click();
    void FormCloseQuery(bool& CanClose);
    void cltrycn1DblClick();
    void N2Click();
    void tmrTimer();
    void FormCreate();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void btn2Click();
    void btn1Click();

    const zrv::Countdown& countdown() const { return m_countdown; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::string GetPlatformFamily();
    zrv::PowerResult EnableShutdownPrivilege();
    void ShutdownComputer();

    void createComponents();
    void scheduleTick();
    void showMissedTarget(int secondsLeft);
    QString missedTargetText(int secondsLeft) const;
    void closeMissedTarget();

    const zrv::Clock& m_clock;
    zrv::PowerOff& m_power;
    zrv::Countdown m_countdown;
    QPointer<QMessageBox> m_missedBox;
};

// The one main window, set as soon as its construction begins.
extern TMainFrm* MainFrm;
