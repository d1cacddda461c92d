// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include "AutoUpgrader.h"
#include "CoolTrayIcon.h"
#include "MakerSite.h"
#include "MessageBox.h"
#include "NoticePanel.h"
#include "QovOpenUrl.h"
#include "SkinData.h"
#include "TimeFormat.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

TMainFrm* MainFrm = nullptr;

TDateTimePicker::TDateTimePicker(QWidget* parent)
    : QTimeEdit(parent)
{
}

bool TDateTimePicker::focusNextPrevChild(bool next)
{
    // Tab leaves the field, as it does in every other control of the window; the arrow keys move
    // between the hours, minutes and seconds.
    return QWidget::focusNextPrevChild(next);
}

namespace {

QFont fontOf(const QStringList& families, int pixelSize, bool bold = false)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The look was made with these Windows fonts; elsewhere the nearest font the system has stands in.
const QStringList SansSerif { QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
    QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("sans-serif") };
const QStringList SimSun { QStringLiteral("宋体"), QStringLiteral("SimSun"),
    QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("sans-serif") };

QPushButton* button(QWidget* parent, const QString& text, int left, int top)
{
    auto* result = new QPushButton(text, parent);
    result->setGeometry(left, top, 81, 33);
    return result;
}

QLabel* label(
    QWidget* parent, const QString& text, const QRect& geometry, const QFont& font, const char* colour)
{
    auto* result = new QLabel(text, parent);
    result->setGeometry(geometry);
    result->setFont(font);
    if (colour)
        result->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    return result;
}

} // namespace

TMainFrm::TMainFrm(const zrv::Clock& clock, zrv::PowerOff& power, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_power(power)
    , m_countdown(clock)
{
    MainFrm = this;
    createComponents();
    FormCreate();
}

TMainFrm::~TMainFrm()
{
    if (MainFrm == this)
        MainFrm = nullptr;
}

void TMainFrm::createComponents()
{
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(QStringLiteral("Zorvat定时关机"));
    // The caption gains the version; task bars that show the icon name keep the program's bare title.
    setWindowIconText(zrv::MessageBox::applicationTitle());
    setWindowIcon(QIcon(QStringLiteral(":/icons/zrv_shutdown.png")));
    setFont(fontOf(SansSerif, 11));
    move(382, 220);
    resize(525, 264);

    Button1 = button(this, QStringLiteral("开  始"), 328, 40);
    DateTimePicker1 = new TDateTimePicker(this);
    DateTimePicker1->setGeometry(136, 48, 89, 25);
    DateTimePicker1->setDisplayFormat(zrv::longTimeFormat(QLocale()));
    DateTimePicker1->setButtonSymbols(QAbstractSpinBox::UpDownArrows);

    pm1 = new QMenu(this);
    N1 = pm1->addAction(QStringLiteral("还原主窗口"));
    N2 = pm1->addAction(QStringLiteral("退出程序"));
    cltrycn1 = new TCoolTrayIcon(this);
    cltrycn1->setMinimizeToTray(true);
    cltrycn1->setIcon(windowIcon());
    cltrycn1->setIconIndex(0);
    cltrycn1->setPopupMenu(pm1);

    lbl1 = label(this, QStringLiteral("请选择关机时间:"), { 32, 48, 98, 13 }, fontOf(SimSun, 13), nullptr);
    tmr = new QTimer(this);
    tmr->setTimerType(Qt::PreciseTimer);
    tmr->setSingleShot(true);
    tmr->setInterval(1000);
    lbl2 = label(this, QStringLiteral("00:00:00"), { 112, 112, 99, 29 }, fontOf(SansSerif, 24, true), "blue");
    lbl2->setObjectName(QStringLiteral("lbl2"));
    // The stand-in for MS Sans Serif is wider: let the display grow rather than clip "00:00:00".
    lbl2->resize(std::max(lbl2->width(), lbl2->sizeHint().width()), lbl2->height());
    pb1 = new QProgressBar(this);
    pb1->setGeometry(32, 88, 281, 17);
    pb1->setRange(0, 100);
    pb1->setValue(0);
    pb1->setTextVisible(false);
    pb1->setFocusPolicy(Qt::NoFocus);
    Button2 = button(this, QStringLiteral("停  止"), 424, 40);
    Button2->setEnabled(false);
    WebBrowser1 = new TWebBrowser(this);
    WebBrowser1->setGeometry(16, 160, 495, 96);
    lbl3 = label(this, QStringLiteral("提示:点击最小化或关闭可以将本窗口最小化到系统托盘图标哟!"),
        { 32, 16, 421, 14 }, fontOf(SimSun, 14, true), "red");
    lbl3->setObjectName(QStringLiteral("lbl3"));
    btn1 = button(this, QStringLiteral("捐助我们"), 328, 80);
    Button3 = button(this, QStringLiteral("退出程序"), 424, 80);
    Button4 = button(this, QStringLiteral("使用帮助"), 424, 120);
    btn2 = button(this, QStringLiteral("访问Zorvat"), 328, 120);
    qovpnrl1 = new TQovOpenUrl(this);

    auAutoUpgrader1 = new TauAutoUpgrader(this);
    auAutoUpgrader1->VersionNumber = QStringLiteral("1.52");
    auAutoUpgrader1->VersionControl = TauAutoUpgrader::VersionControl::byNumber;
    auAutoUpgrader1->VersionDate = QStringLiteral("07/01/2010");
    auAutoUpgrader1->VersionDateAutoSet = true;
    auAutoUpgrader1->InfoFileURL
        = zrv::maker::updateUrl(QStringLiteral("/zrv_shutdown/update.php")).toString();
    auAutoUpgrader1->InfoFile.Files
        = { zrv::maker::updateUrl(QStringLiteral("/zrv_shutdown/zrv_shutdown.exe")).toString() };
    auAutoUpgrader1->InfoFile.UpgradeMsg = QStringLiteral("1.52 修正了和某些软件冲突导致关机失败的问题。");
    auAutoUpgrader1->AutoCheck = false;
    auAutoUpgrader1->AutoCheckDelay = 1000;
    // An update must not cost an armed countdown: while one runs, the new version waits for the next start.
    auAutoUpgrader1->setRestartAllowed([this] { return m_countdown.state() == zrv::Countdown::State::Idle; });

    SkinData1 = new TSkinData(this);
    SkinData1->setActive(true);

    // Start, Stop, time field, Donate, Exit, (bar), Visit, Help, notice panel.
    const QList<QWidget*> tabOrder { Button1, Button2, DateTimePicker1, btn1, Button3, btn2, Button4,
        WebBrowser1 };
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(Button1, &QPushButton::clicked, this, &TMainFrm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TMainFrm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TMainFrm::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TMainFrm::Button4Click);
    connect(btn1, &QPushButton::clicked, this, &TMainFrm::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TMainFrm::btn2Click);
    connect(N1, &QAction::triggered, this, &TMainFrm::N1Click);
    connect(N2, &QAction::triggered, this, &TMainFrm::N2Click);
    connect(cltrycn1, &TCoolTrayIcon::OnDblClick, this, &TMainFrm::cltrycn1DblClick);
    connect(tmr, &QTimer::timeout, this, &TMainFrm::tmrTimer);
    connect(WebBrowser1, &TWebBrowser::linkClicked, qovpnrl1, &TQovOpenUrl::OpenUrl);
}

void TMainFrm::FormCreate()
{
    auAutoUpgrader1->CheckUpdate(false);
    MainFrm->setWindowTitle(MainFrm->windowTitle() + QStringLiteral(" v") + auAutoUpgrader1->VersionNumber);
    DateTimePicker1->setTime(QTime::fromMSecsSinceStartOfDay(
        static_cast<int>(zrv::timeOfDay(m_clock.localMs()) * zrv::MsPerDay + 0.5) % zrv::MsPerDay));
    WebBrowser1->Navigate(zrv::maker::webUrl(QStringLiteral("/html/gg_zrv_shutdown.html")));
}

void TMainFrm::Button1Click()
{
    QString shown;
    const std::optional<QTime> normalised = zrv::normaliseTime(DateTimePicker1->time(), QLocale(), &shown);
    if (!normalised) {
        zrv::MessageBox::error(this, QStringLiteral("'%1' is not a valid time").arg(shown));
        return;
    }
    FShutdownTime = normalised->msecsSinceStartOfDay() / static_cast<double>(zrv::MsPerDay);
    const zrv::Countdown::StartResult started = m_countdown.start(FShutdownTime);
    if (!started.started) {
        zrv::MessageBox::show(this,
            { QMessageBox::Information, QStringLiteral("提示"),
                QStringLiteral("关机时间不能小于或等于当前时间"), QMessageBox::Ok, QMessageBox::Ok, {} });
        return;
    }
    scheduleTick();
    pb1->setMaximum(static_cast<int>(started.barMaximum));
    pb1->setValue(static_cast<int>(started.barPosition));
    Button1->setEnabled(!Button1->isEnabled());
    Button2->setEnabled(true);

    // Better to hear now than at the target that the system will not let us power off.
    const zrv::PowerResult allowed = EnableShutdownPrivilege();
    if (!allowed.ok) {
        zrv::MessageBox::show(this,
            { QMessageBox::Warning, zrv::MessageBox::applicationTitle(),
                QStringLiteral(
                    "倒计时已开始，但系统目前不允许本程序关闭计算机，到时关机可能会失败。\n\n%1\n%2")
                    .arg(QString::fromStdString(allowed.errorName), QString::fromStdString(allowed.message)),
                QMessageBox::Ok, QMessageBox::Ok, {} });
    }
}

void TMainFrm::Button2Click()
{
    tmr->stop();
    m_countdown.stop();
    closeMissedTarget();
    Button2->setEnabled(!Button2->isEnabled());
    Button1->setEnabled(true);
}

void TMainFrm::tmrTimer()
{
    const zrv::Countdown::Tick tick = m_countdown.tick();
    switch (tick.kind) {
    case zrv::Countdown::Tick::Kind::Display:
        lbl2->setText(QString::fromStdString(tick.text));
        pb1->setValue(static_cast<int>(std::min<std::int64_t>(tick.figures.seconds, pb1->maximum())));
        scheduleTick();
        break;
    case zrv::Countdown::Tick::Kind::PowerOff:
        if (!tick.text.empty()) {
            lbl2->setText(QString::fromStdString(tick.text));
            pb1->setValue(static_cast<int>(std::min<std::int64_t>(tick.figures.seconds, pb1->maximum())));
        }
        tmr->stop();
        closeMissedTarget();
        ShutdownComputer();
        break;
    case zrv::Countdown::Tick::Kind::Missed:
        scheduleTick();
        showMissedTarget(tick.graceSecondsLeft);
        break;
    case zrv::Countdown::Tick::Kind::Grace:
        if (m_missedBox)
            m_missedBox->setText(missedTargetText(tick.graceSecondsLeft));
        scheduleTick();
        break;
    }
}

void TMainFrm::scheduleTick()
{
    tmr->start(static_cast<int>(m_countdown.msToNextTick()));
}

QString TMainFrm::missedTargetText(int secondsLeft) const
{
    return QStringLiteral("设定的关机时间 %1 已经过去，倒计时在这段时间里没能运行（电脑可能处于睡眠状态，"
                          "或者系统时间被更改了）。\n\n电脑将在 %2 秒后关机。")
        .arg(QTime::fromMSecsSinceStartOfDay(static_cast<int>(FShutdownTime * zrv::MsPerDay + 0.5))
                 .toString(QStringLiteral("HH:mm:ss")))
        .arg(secondsLeft);
}

void TMainFrm::showMissedTarget(int secondsLeft)
{
    zrv::MessageRequest request { QMessageBox::Warning, QStringLiteral("提示"), missedTargetText(secondsLeft),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel,
        { { QMessageBox::Yes, QStringLiteral("立即关机") },
            { QMessageBox::Cancel, QStringLiteral("取消") } } };
    m_missedBox = zrv::MessageBox::open(this, request, [this](QMessageBox::StandardButton answer) {
        if (m_countdown.state() != zrv::Countdown::State::Missed)
            return;
        if (answer == QMessageBox::Yes) {
            tmr->stop();
            m_countdown.powerOffRequested();
            ShutdownComputer();
        } else {
            Button2Click();
        }
    });
}

void TMainFrm::closeMissedTarget()
{
    if (m_missedBox) {
        QMessageBox* box = m_missedBox;
        m_missedBox = nullptr;
        box->disconnect(this);
        box->blockSignals(true);
        box->close();
    }
}

std::string TMainFrm::GetPlatformFamily()
{
    return m_power.GetPlatformFamily();
}

zrv::PowerResult TMainFrm::EnableShutdownPrivilege()
{
    return m_power.EnableShutdownPrivilege();
}

void TMainFrm::ShutdownComputer()
{
    const zrv::PowerResult result = m_power.ShutdownComputer();
    if (result.ok)
        return;
    // The machine stays on: say so, and let the user try again.
    m_countdown.powerOffFailed();
    Button1->setEnabled(true);
    Button2->setEnabled(false);
    zrv::MessageBox::error(this,
        QStringLiteral("无法关闭计算机，系统拒绝了关机请求。\n\n%1\n%2")
            .arg(QString::fromStdString(result.errorName), QString::fromStdString(result.message)));
}

void TMainFrm::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        event->accept();
    else
        event->ignore();
}

void TMainFrm::FormCloseQuery(bool& CanClose)
{
    // Only the user's close requests go to the tray. The end of the session closes the window as well, and
    // refusing that would hold up the user's logout or the machine's shutdown.
    if (cltrycn1->ApplicationEnding())
        return;
    CanClose = false;
    cltrycn1->MinimizeMainWindow();
}

void TMainFrm::cltrycn1DblClick()
{
    cltrycn1->RestoreMainWindow();
}

void TMainFrm::N1Click()
{
    cltrycn1->RestoreMainWindow();
}

namespace {

// Ends the program at once, with no close query: exit() leaves the event loop, where quit() would first
// ask every window to close.
void terminateApplication()
{
    QCoreApplication::exit(0);
}

} // namespace

void TMainFrm::N2Click()
{
    terminateApplication();
}

void TMainFrm::Button3Click()
{
    terminateApplication();
}

void TMainFrm::Button4Click()
{
    qovpnrl1->OpenUrl(zrv::maker::homeUrl(QStringLiteral("/html/11.html")));
}

void TMainFrm::btn2Click()
{
    qovpnrl1->OpenUrl(zrv::maker::homeUrl(QStringLiteral("/")));
}

void TMainFrm::btn1Click()
{
    qovpnrl1->OpenUrl(zrv::maker::homeUrl(QStringLiteral("/html/16.html")));
}
