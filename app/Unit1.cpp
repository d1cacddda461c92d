// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include "AutoUpgrader.h"
#include "CoolTrayIcon.h"
#include "IdleInhibitor.h"
#include "LocalHelp.h"
#include "MakerSite.h"
#include "MessageBox.h"
#include "NoticePanel.h"
#include "PowerOutlook.h"
#include "PowerRefusal.h"
#include "ProgramVersion.h"
#include "QovOpenUrl.h"
#include "ShutdownWarnings.h"
#include "SkinData.h"
#include "StatusText.h"
#include "SystemBusLater.h"
#include "TimeFormat.h"
#include "WindowPlacement.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

#include <limits>
#include <utility>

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

void TDateTimePicker::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QTimeEdit::keyPressEvent(event);
    if (enter) {
        event->accept();
        emit returnPressed();
    }
}

namespace {

// The time field with a value a screen reader can read and set: Qt's own spin box interface gives a
// time edit no value, as it has no numeric one. AT-SPI carries a value as a number only, so its readers
// read the time as the field's text. Qt gives the line edit inside a spin box no interface of its own,
// so the text is the field's.
class TimeFieldAccessible final : public QAccessibleWidget,
                                  public QAccessibleValueInterface,
                                  public QAccessibleTextInterface
{
public:
    explicit TimeFieldAccessible(TDateTimePicker* field)
        : QAccessibleWidget(field, QAccessible::SpinBox)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return field()->text();
        return QAccessibleWidget::text(kind);
    }
    QVariant currentValue() const override { return field()->text(); }
    void setCurrentValue(const QVariant& value) override
    {
        const QTime time = QTime::fromString(value.toString(), field()->displayFormat());
        if (time.isValid())
            field()->setTime(time);
    }
    QVariant maximumValue() const override { return field()->maximumTime().toString(field()->displayFormat()); }
    QVariant minimumValue() const override { return field()->minimumTime().toString(field()->displayFormat()); }
    QVariant minimumStepSize() const override { return 1; }

    // The text as shown; typing and selecting go through the field itself.
    QString text(int startOffset, int endOffset) const override
    {
        return field()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(field()->text().size()); }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        const bool selected = selectionIndex == 0 && edit()->hasSelectedText();
        *startOffset = selected ? edit()->selectionStart() : 0;
        *endOffset = selected ? edit()->selectionEnd() : 0;
    }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override { }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    TDateTimePicker* field() const { return static_cast<TDateTimePicker*>(widget()); }
    QLineEdit* edit() const { return field()->findChild<QLineEdit*>(); }
};

// The main window as a frame named by its title: Qt makes a top-level QWidget a "client" area, which
// screen readers do not announce as a window.
QAccessibleInterface* accessibleFor(const QString& className, QObject* object)
{
    if (className == QLatin1String("TMainFrm"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (className == QLatin1String("TDateTimePicker"))
        return new TimeFieldAccessible(static_cast<TDateTimePicker*>(object));
    return nullptr;
}

// Read as the PNG it is: left to guess, Qt would load every image format plugin to ask it first, which
// costs the start-up more than the picture itself.
QIcon programIcon()
{
    QImageReader reader(QStringLiteral(":/icons/zrv_shutdown.png"), "png");
    reader.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(reader.read()));
}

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
    : TMainFrm(clock, power, zrv::ShutdownCore::systemWait(), parent)
{
}

TMainFrm::TMainFrm(const zrv::Clock& clock, zrv::PowerOff& power, zrv::ShutdownCore::Wait wait, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    Q_UNUSED(accessibleInstalled)
    createComponents();
    // The services first: they take the session bus here, before the core's helper thread looks for the
    // power service on the system bus, which holds Qt's connections while its daemon does not answer.
    createServices();
    // The core reports through queued calls: the window learns of the request and its result whenever its
    // thread is free, while the request itself never waits for it.
    m_core = std::make_unique<zrv::ShutdownCore>(
        clock, power,
        [this](std::function<void()> call) {
            QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
        },
        std::move(wait));
    m_core->setListener(this);
    m_core->setServices(m_warnings, m_outlook, m_inhibitor);
    // The system bus comes later, from a thread of its own: connecting to it waits for as long as its
    // daemon does not answer, and the window thread must never wait for that.
    m_systemBus = std::make_unique<zrv::SystemBusLater>(this, [this](const QDBusConnection& systemBus) {
        m_outlook->setBus(systemBus);
        m_inhibitor->setSystemBus(systemBus);
    });
    FormCreate();
}

TMainFrm::~TMainFrm()
{
    m_core.reset();
}

void TMainFrm::createComponents()
{
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(tr("Zorvat定时关机"));
    // The caption gains the version; task bars that show the icon name keep the program's bare title.
    setWindowIconText(zrv::MessageBox::applicationTitle());
    setWindowIcon(programIcon());
    setFont(fontOf(SansSerif, 11));
    resize(525, 264);
    // Its own place where all of the window fits there (a scaled or small screen may not have it).
    zrv::placeWindow(this, QPoint(382, 220));

    Button1 = button(this, tr("开  始"), 328, 40);
    DateTimePicker1 = new TDateTimePicker(this);
    DateTimePicker1->setGeometry(136, 48, 89, 25);
    DateTimePicker1->setDisplayFormat(zrv::longTimeFormat(QLocale()));
    DateTimePicker1->setButtonSymbols(QAbstractSpinBox::UpDownArrows);

    pm1 = new QMenu(this);
    trayPostpone = pm1->addAction(tr("推迟10分钟"));
    trayCancel = pm1->addAction(tr("取消关机"));
    trayPostpone->setVisible(false);
    trayCancel->setVisible(false);
    N1 = pm1->addAction(tr("还原主窗口"));
    N2 = pm1->addAction(tr("退出程序"));
    cltrycn1 = new TCoolTrayIcon(this);
    cltrycn1->setMinimizeToTray(true);
    cltrycn1->setIcon(windowIcon());
    cltrycn1->setIconIndex(0);
    cltrycn1->setPopupMenu(pm1);
    showTrayStatus();

    lbl1 = label(this, tr("请选择关机时间:"), { 32, 48, 98, 13 }, fontOf(SimSun, 13), nullptr);
    tmr = new QTimer(this);
    tmr->setTimerType(Qt::PreciseTimer);
    tmr->setSingleShot(true);
    tmr->setInterval(1000);
    lbl2 = label(this, QStringLiteral("00:00:00"), { 112, 112, 99, 29 }, fontOf(SansSerif, 24, true), "blue");
    // The stand-in for MS Sans Serif is wider: let the display grow rather than clip "00:00:00".
    lbl2->resize(std::max(lbl2->width(), lbl2->sizeHint().width()), lbl2->height());
    pb1 = new QProgressBar(this);
    pb1->setGeometry(32, 88, 281, 17);
    pb1->setRange(0, 100);
    pb1->setValue(0);
    pb1->setTextVisible(false);
    pb1->setFocusPolicy(Qt::NoFocus);
    Button2 = button(this, tr("停  止"), 424, 40);
    Button2->setEnabled(false);
    WebBrowser1 = new TWebBrowser(this);
    WebBrowser1->setGeometry(16, 160, 495, 96);
    lbl3 = label(this, tr("提示:点击最小化或关闭可以将本窗口最小化到系统托盘图标哟!"), { 32, 16, 421, 14 },
        fontOf(SimSun, 14, true), "red");
    btn1 = button(this, tr("捐助我们"), 328, 80);
    Button3 = button(this, tr("退出程序"), 424, 80);
    Button4 = button(this, tr("使用帮助"), 424, 120);
    btn2 = button(this, tr("访问Zorvat"), 328, 120);
    qovpnrl1 = new TQovOpenUrl(this);

    auAutoUpgrader1 = new TauAutoUpgrader(this);
    auAutoUpgrader1->VersionNumber = QString::fromLatin1(zrv::ProgramVersion);
    auAutoUpgrader1->VersionControl = TauAutoUpgrader::VersionControl::byNumber;
    auAutoUpgrader1->VersionDate = QStringLiteral("07/01/2010");
    auAutoUpgrader1->VersionDateAutoSet = true;
    auAutoUpgrader1->InfoFileURL
        = zrv::maker::updateUrl(QStringLiteral("/zrv_shutdown/update.php")).toString();
    auAutoUpgrader1->InfoFile.Files
        = { zrv::maker::updateUrl(QStringLiteral("/zrv_shutdown/zrv_shutdown.exe")).toString() };
    auAutoUpgrader1->InfoFile.UpgradeMsg = tr("1.52 修正了和某些软件冲突导致关机失败的问题。");
    auAutoUpgrader1->AutoCheck = false;
    auAutoUpgrader1->AutoCheckDelay = 1000;
    // An update must not cost an armed countdown: while one runs, the new version waits for the next start.
    auAutoUpgrader1->setRestartAllowed([this] { return m_core->state() == zrv::ShutdownCore::State::Idle; });

    SkinData1 = new TSkinData(this);
    SkinData1->setActive(true);

    DateTimePicker1->setAccessibleName(tr("关机时间"));
    DateTimePicker1->setAccessibleDescription(tr("今天的关机时刻，时:分:秒（24小时制）；按回车开始倒计时"));
    pb1->setAccessibleName(tr("剩余时间"));
    WebBrowser1->setAccessibleName(tr("公告"));
    // Enter (and the keypad's Enter) presses the focused button, as Space does; a plain window's buttons
    // take only Space unless they are "auto default".
    for (QPushButton* button : { Button1, Button2, btn1, Button3, Button4, btn2 })
        button->setAutoDefault(true);

    // Start, Stop, time field, Donate, Exit, (bar), Visit, Help, notice panel.
    const QList<QWidget*> tabOrder { Button1, Button2, DateTimePicker1, btn1, Button3, btn2, Button4,
        WebBrowser1 };
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // Tests and tools find each described component by its field name.
    const std::initializer_list<std::pair<QObject*, const char*>> names { { Button1, "Button1" },
        { DateTimePicker1, "DateTimePicker1" }, { cltrycn1, "cltrycn1" }, { pm1, "pm1" }, { N1, "N1" },
        { N2, "N2" }, { lbl1, "lbl1" }, { tmr, "tmr" }, { lbl2, "lbl2" }, { pb1, "pb1" },
        { Button2, "Button2" }, { WebBrowser1, "WebBrowser1" }, { lbl3, "lbl3" }, { btn1, "btn1" },
        { Button3, "Button3" }, { Button4, "Button4" }, { btn2, "btn2" }, { qovpnrl1, "qovpnrl1" },
        { auAutoUpgrader1, "auAutoUpgrader1" }, { SkinData1, "SkinData1" } };
    for (const auto& [object, name] : names)
        object->setObjectName(QLatin1String(name));

    connect(Button1, &QPushButton::clicked, this, &TMainFrm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TMainFrm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TMainFrm::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TMainFrm::Button4Click);
    connect(btn1, &QPushButton::clicked, this, &TMainFrm::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TMainFrm::btn2Click);
    connect(N1, &QAction::triggered, this, &TMainFrm::N1Click);
    connect(N2, &QAction::triggered, this, &TMainFrm::N2Click);
    connect(trayPostpone, &QAction::triggered, this, [this] { postpone(zrv::ShutdownCore::WarningPostponeMs); });
    connect(trayCancel, &QAction::triggered, this, &TMainFrm::cancel);
    connect(cltrycn1, &TCoolTrayIcon::OnDblClick, this, &TMainFrm::cltrycn1DblClick);
    connect(tmr, &QTimer::timeout, this, &TMainFrm::tmrTimer);
    // Enter in the field confirms the time, as in a dialog: Start, while it can be pressed.
    connect(DateTimePicker1, &TDateTimePicker::returnPressed, this, [this] {
        if (Button1->isEnabled())
            Button1->click();
    });
    connect(WebBrowser1, &TWebBrowser::linkClicked, qovpnrl1, &TQovOpenUrl::OpenUrl);
}

void TMainFrm::FormCreate()
{
    setWindowTitle(windowTitle() + QStringLiteral(" v") + auAutoUpgrader1->VersionNumber);
    DateTimePicker1->setTime(QTime::fromMSecsSinceStartOfDay(static_cast<int>(
        static_cast<std::int64_t>(zrv::timeOfDay(m_clock.localMs()) * zrv::MsPerDay + 0.5) % zrv::MsPerDay)));
}

void TMainFrm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_networkStarted)
        return;
    m_networkStarted = true;
    // From the event loop, once the window is on the screen: loading the network stack (TLS, proxies,
    // name look-ups) would otherwise come before the window.
    QTimer::singleShot(0, this, [this] {
        auAutoUpgrader1->CheckUpdate(false);
        // Without the maker's site there is no notice to fetch: say so rather than wait for a page that
        // never comes.
        if (zrv::maker::webConfigured())
            WebBrowser1->Navigate(zrv::maker::webUrl(QStringLiteral("/html/gg_zrv_shutdown.html")));
        else
            WebBrowser1->setPlainText(tr("这是没有配置制造商网站的版本，没有公告。"));
    });
}

TMainFrm::ArmAnswer TMainFrm::armAt(const QTime& time)
{
    // Checked before anything else: while counting the field is the user's to edit.
    if (m_core->state() != zrv::ShutdownCore::State::Idle)
        return { ArmAnswer::Refusal::AlreadyRunning, tr("倒计时正在进行，请先停止。") };
    // The time as the field would show it, to the second.
    QString shown;
    const std::optional<QTime> normalised = zrv::normaliseTime(time, QLocale(), &shown);
    if (!normalised)
        return { ArmAnswer::Refusal::InvalidTime, QStringLiteral("'%1' is not a valid time").arg(shown) };
    return answerOf(m_core->armAt(normalised->msecsSinceStartOfDay()),
        normalised->toString(QStringLiteral("HH:mm:ss")));
}

TMainFrm::ArmAnswer TMainFrm::answerOf(zrv::ShutdownCore::ArmRefusal refusal, const QString& shownTime) const
{
    switch (refusal) {
    case zrv::ShutdownCore::ArmRefusal::AlreadyRunning:
        return { ArmAnswer::Refusal::AlreadyRunning, tr("倒计时正在进行，请先停止。") };
    case zrv::ShutdownCore::ArmRefusal::NotLater:
        return { ArmAnswer::Refusal::NotLater, tr("关机时间不能小于或等于当前时间") };
    case zrv::ShutdownCore::ArmRefusal::SkippedByClockChange:
        return { ArmAnswer::Refusal::SkippedByClockChange,
            tr("今天没有 %1 这个时刻：时钟在今天调整（夏令时），跳过了这段时间。请选择其他时间。").arg(shownTime) };
    case zrv::ShutdownCore::ArmRefusal::TooFar:
        return { ArmAnswer::Refusal::TooFar, tr("关机时间最多只能在 24 小时以后。") };
    case zrv::ShutdownCore::ArmRefusal::None:
        break;
    }
    return {};
}

QString TMainFrm::targetText() const
{
    const zrv::Countdown::Status status = m_core->status();
    return zrv::targetText(status.targetTimeOfDayMs, status.daysAhead);
}

QString TMainFrm::movedText(bool wasArmed, const QString& before) const
{
    if (!wasArmed)
        return {};
    return tr("关机时间已从 %1 改为 %2。").arg(before, targetText());
}

TMainFrm::ArmAnswer TMainFrm::armOrMoveAt(const QTime& time)
{
    QString shown;
    const std::optional<QTime> normalised = zrv::normaliseTime(time, QLocale(), &shown);
    if (!normalised)
        return { ArmAnswer::Refusal::InvalidTime, QStringLiteral("'%1' is not a valid time").arg(shown) };
    const bool wasArmed = m_core->state() == zrv::ShutdownCore::State::Counting
        || m_core->state() == zrv::ShutdownCore::State::Missed;
    const QString before = wasArmed ? targetText() : QString();
    ArmAnswer answer = answerOf(m_core->armOrMoveAt(normalised->msecsSinceStartOfDay()),
        normalised->toString(QStringLiteral("HH:mm:ss")));
    if (answer.armed())
        answer.text = movedText(wasArmed, before);
    return answer;
}

TMainFrm::ArmAnswer TMainFrm::armOrMoveIn(std::int64_t ms)
{
    const bool wasArmed = m_core->state() == zrv::ShutdownCore::State::Counting
        || m_core->state() == zrv::ShutdownCore::State::Missed;
    const QString before = wasArmed ? targetText() : QString();
    const std::int64_t targetMs = m_clock.localMs() + ms;
    ArmAnswer answer = answerOf(m_core->armOrMoveToLocal(targetMs),
        QTime::fromMSecsSinceStartOfDay(static_cast<int>(((targetMs % zrv::MsPerDay) + zrv::MsPerDay) % zrv::MsPerDay))
            .toString(QStringLiteral("HH:mm:ss")));
    if (answer.armed())
        answer.text = movedText(wasArmed, before);
    return answer;
}

void TMainFrm::Button1Click()
{
    const ArmAnswer answer = armAt(DateTimePicker1->time());
    if (answer.armed())
        return;
    // As the platform's conversion error would have shown it.
    if (answer.refusal == ArmAnswer::Refusal::InvalidTime) {
        zrv::MessageBox::error(this, answer.text);
        return;
    }
    zrv::MessageBox::open(this, "start refused",
        { QMessageBox::Information, tr("提示"), answer.text, QMessageBox::Ok, QMessageBox::Ok, {} });
}

bool TMainFrm::cancel()
{
    if (m_core->state() == zrv::ShutdownCore::State::Idle)
        return false;
    Button2Click();
    return true;
}

TMainFrm::PostponeAnswer TMainFrm::postpone(std::int64_t ms)
{
    switch (m_core->postpone(ms)) {
    case zrv::ShutdownCore::Postponement::NotArmed:
        return { PostponeAnswer::Refusal::NotArmed, {} };
    case zrv::ShutdownCore::Postponement::PastLimit: {
        const PostponeAnswer answer { PostponeAnswer::Refusal::PastLimit, postponeRefusalText() };
        showPostponeRefusal(answer.text);
        return answer;
    }
    case zrv::ShutdownCore::Postponement::Postponed:
        break;
    }
    return {};
}

QString TMainFrm::postponeRefusalText() const
{
    return tr("不能再推迟了：关机时间最多只能推迟到设定的时间 %1 之后 24 小时。")
        .arg(QTime::fromMSecsSinceStartOfDay(static_cast<int>(m_core->chosenTimeOfDayMs()))
                 .toString(QStringLiteral("HH:mm:ss")));
}

void TMainFrm::showPostponeRefusal(const QString& text)
{
    // One box however often the notification's button is pressed.
    zrv::MessageBox::open(
        this, "postpone refused", { QMessageBox::Warning, tr("提示"), text, QMessageBox::Ok, QMessageBox::Ok, {} });
}

QTime TMainFrm::FShutdownTime() const
{
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(m_core->targetTimeOfDayMs()));
}

TMainFrm::Status TMainFrm::status() const
{
    const zrv::Countdown::Status status = m_core->status();
    Status result;
    result.armed = status.phase != zrv::Countdown::Status::Phase::Idle;
    if (result.armed)
        result.target = FShutdownTime();
    result.line = zrv::statusLine(status);
    return result;
}

void TMainFrm::Button2Click()
{
    m_core->cancel();
    closeMissedTarget();
    applyState();
}

void TMainFrm::applyState()
{
    using State = zrv::ShutdownCore::State;
    const State state = m_core->state();
    Button1->setEnabled(state == State::Idle);
    // Once the power-off has been requested Stop stays: the request may still be refused.
    Button2->setEnabled(state != State::Idle);
    if (state != State::Counting && state != State::Missed)
        tmr->stop();
    // Postponing and cancelling make sense only while the power-off has not been asked for.
    const bool adjustable = state == State::Counting || state == State::Missed;
    trayPostpone->setVisible(adjustable);
    trayCancel->setVisible(adjustable);
    showTrayStatus();
}

void TMainFrm::setDryRun(bool on)
{
    const QString mark = tr("（试运行）");
    QString title = windowTitle();
    if (title.endsWith(mark))
        title.chop(mark.size());
    setWindowTitle(on ? title + mark : title);
    m_dryRun = on;
    showTrayStatus();
}

void TMainFrm::showTrayStatus()
{
    QString text = zrv::statusLine(m_core ? m_core->status() : zrv::Countdown::Status {});
    if (m_dryRun)
        text += tr("（试运行）");
    if (text == m_trayStatus)
        return;
    m_trayStatus = text;
    cltrycn1->setToolTip(text);
}

void TMainFrm::scheduleTick(std::int64_t ms)
{
    if (ms > 0)
        tmr->start(static_cast<int>(ms));
    else
        tmr->stop();
}

void TMainFrm::showFigures(const zrv::Figures& figures, const std::string& text)
{
    showDisplay(QString::fromStdString(text));
    pb1->setValue(static_cast<int>(std::min<std::int64_t>(figures.seconds, pb1->maximum())));
}

void TMainFrm::showDisplay(const QString& text)
{
    lbl2->setText(text);
    // Words are wider than the figures it was sized for; there is room up to the buttons.
    if (lbl2->sizeHint().width() > lbl2->width())
        lbl2->resize(lbl2->sizeHint().width(), lbl2->height());
}

void TMainFrm::showStatus()
{
    showDisplay(zrv::statusDisplay(m_core->status()));
    showTrayStatus();
}

void TMainFrm::tmrTimer()
{
    // The core tells of a target missed or a clock moved back as it notices them, before this returns.
    const zrv::Countdown::Tick tick = m_core->tick();
    switch (tick.kind) {
    case zrv::Countdown::Tick::Kind::Display:
        if (!tick.text.empty()) // empty: the countdown ended before this tick ran
            showFigures(tick.figures, tick.text);
        showTrayStatus();
        scheduleTick(tick.msToNextTick);
        break;
    case zrv::Countdown::Tick::Kind::PowerOff:
        // The power thread makes the request at this very moment; its report ends the countdown here.
        if (!tick.text.empty())
            showFigures(tick.figures, tick.text);
        tmr->stop();
        break;
    case zrv::Countdown::Tick::Kind::Missed:
        scheduleTick(tick.msToNextTick);
        break;
    case zrv::Countdown::Tick::Kind::Grace:
        showDisplay(QString::fromStdString(tick.text));
        if (m_missedBox)
            m_missedBox->setText(missedTargetText(tick.graceSecondsLeft));
        showTrayStatus();
        scheduleTick(tick.msToNextTick);
        break;
    case zrv::Countdown::Tick::Kind::ClockMovedBack:
        break;
    }
}

void TMainFrm::armed()
{
    // Armed here or from elsewhere (the command line): the field shows the target the core holds.
    DateTimePicker1->setTime(FShutdownTime());
    // Never 0: Qt shows a bar with no range as "busy" and animates it. Under a second to go, the bar is
    // full for that last second.
    const std::int64_t barMaximum = m_core->barMaximum();
    pb1->setMaximum(static_cast<int>(std::max<std::int64_t>(barMaximum, 1)));
    pb1->setValue(barMaximum > 0 ? static_cast<int>(barMaximum) : pb1->maximum());
    applyState();
    // The control the user needs next; in the time field its caret would blink all the while.
    Button2->setFocus(Qt::OtherFocusReason);
    scheduleTick(m_core->msToNextTick());
}

void TMainFrm::postponed()
{
    closeMissedTarget();
    DateTimePicker1->setTime(FShutdownTime());
    pb1->setMaximum(static_cast<int>(std::max<std::int64_t>(m_core->barMaximum(), 1)));
    applyState();
    scheduleTick(m_core->msToNextTick());
}

void TMainFrm::stopped()
{
    closeMissedTarget();
    applyState();
}

void TMainFrm::missed(int graceSecondsLeft, bool zoneChanged)
{
    m_zoneChanged = zoneChanged;
    scheduleTick(m_core->msToNextTick());
    // The bar has nothing left to measure; the display counts the grace period's seconds down.
    pb1->setValue(0);
    showDisplay(QString::fromStdString(zrv::displayText(zrv::secondsFigures(graceSecondsLeft))));
    showMissedTarget(graceSecondsLeft);
}

void TMainFrm::requested()
{
    // The time is up, whenever the window thread gets to hear of it: the bar is empty and the display says
    // that the power-off has been asked for.
    pb1->setValue(0);
    closeMissedTarget();
    applyState();
    showStatus();
}

void TMainFrm::accepted()
{
    if (m_dryRun)
        Button2Click(); // nothing goes down: back to idle, showing the target reached
    showStatus(); // otherwise the machine is going down
}

void TMainFrm::refused(const zrv::PowerResult& result)
{
    // The machine stays on: say so, and let the user try again.
    applyState();
    showStatus();
    showRefusal(QMessageBox::Critical, tr("无法关闭计算机。"), result);
}

void TMainFrm::mayBeRefused(const zrv::PowerResult& result)
{
    showRefusal(QMessageBox::Warning, tr("倒计时已开始，但到时可能无法关机。"), result);
}

void TMainFrm::postponeRefused()
{
    showPostponeRefusal(postponeRefusalText());
}

void TMainFrm::attentionNeeded()
{
    // No notification reached the user: the window itself has to say that the minute has come.
    cltrycn1->RestoreMainWindow();
    raise();
    activateWindow();
}

void TMainFrm::clockMovedBack()
{
    closeMissedTarget();
    applyState();
    zrv::MessageBox::open(this, "clock moved back",
        { QMessageBox::Warning, tr("提示"),
            tr("系统时间被往回调整了，设定的关机时间已在一天以后，倒计时已停止。请重新设定关机时间。"),
            QMessageBox::Ok, QMessageBox::Ok, {} });
}

QString TMainFrm::missedTargetText(int secondsLeft) const
{
    if (m_zoneChanged)
        return tr("设定的关机时间 %1 已经过去：倒计时期间系统的时区或夏令时发生了变化，时钟向前跳过了它。"
                  "\n\n电脑将在 %2 秒后关机。")
            .arg(FShutdownTime().toString(QStringLiteral("HH:mm:ss")))
            .arg(secondsLeft);
    return tr("设定的关机时间 %1 已经过去，倒计时在这段时间里没能运行（电脑可能处于睡眠状态，"
              "或者系统时间被更改了）。\n\n电脑将在 %2 秒后关机。")
        .arg(FShutdownTime().toString(QStringLiteral("HH:mm:ss")))
        .arg(secondsLeft);
}

void TMainFrm::showMissedTarget(int secondsLeft)
{
    zrv::MessageRequest request { QMessageBox::Warning, tr("提示"), missedTargetText(secondsLeft),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel,
        { { QMessageBox::Yes, tr("立即关机") }, { QMessageBox::Cancel, tr("取消") } } };
    m_missedBox = zrv::MessageBox::open(this, "overdue", request, [this](QMessageBox::StandardButton answer) {
        if (m_core->state() != zrv::ShutdownCore::State::Missed)
            return;
        if (answer == QMessageBox::Yes)
            ShutdownComputer();
        else
            Button2Click();
    });
}

void TMainFrm::closeMissedTarget()
{
    if (!m_missedBox)
        return;
    // Closed by the program, not answered by the user: its answer must not run.
    zrv::MessageBox::dismiss(std::exchange(m_missedBox, nullptr));
}

std::string TMainFrm::GetPlatformFamily() const
{
    return m_core->family();
}

void TMainFrm::showRefusal(QMessageBox::Icon icon, const QString& lead, const zrv::PowerResult& result)
{
    // The programs that held a lock on shutdown a minute before are the likeliest ones in the way.
    const zrv::RefusalText refusal
        = zrv::describeRefusal(result, zrv::powerOutlookOf(m_core->lastOutlook()).blockers);
    zrv::MessageRequest request { icon, zrv::MessageBox::applicationTitle(),
        QStringLiteral("%1\n\n%2").arg(lead, refusal.text), QMessageBox::Ok, QMessageBox::Ok, {} };
    request.details = refusal.details;
    // The warning at Start and the refusal at the target share one box: the latest word stands, and an
    // arming that is refused again and again (from a script, say) does not pile boxes up.
    zrv::MessageBox::open(this, "refusal", request);
}

void TMainFrm::createServices()
{
    // Without the system bus for now (see the constructor).
    m_warnings = new zrv::ShutdownWarnings(QDBusConnection::sessionBus(), this);
    m_outlook = new zrv::PowerCheck(std::nullopt, this);
    m_inhibitor = new zrv::IdleInhibitor(QDBusConnection::sessionBus(), std::nullopt, this);
}

void TMainFrm::ShutdownComputer()
{
    // The power thread makes the request and reports it; nothing here waits for the system.
    m_core->fireNow();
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
    // A build without the maker's site has the help installed with it; the site's page would never load.
    const QUrl localHelp = zrv::maker::homeConfigured() ? QUrl() : zrv::localHelpUrl();
    qovpnrl1->OpenUrl(localHelp.isEmpty() ? zrv::maker::homeUrl(QStringLiteral("/html/11.html")) : localHelp);
}

void TMainFrm::btn2Click()
{
    qovpnrl1->OpenUrl(zrv::maker::homeUrl(QStringLiteral("/")));
}

void TMainFrm::btn1Click()
{
    qovpnrl1->OpenUrl(zrv::maker::homeUrl(QStringLiteral("/html/16.html")));
}
