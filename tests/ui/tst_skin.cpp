// SPDX-License-Identifier: GPL-3.0-or-later
// The light skin reads the same under any desktop palette: what it paints light, it writes dark on.
#include "SkinData.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimeEdit>

#include <cmath>
#include <memory>

namespace {

// Light text on dark backgrounds in all three colour groups, so any colour the skin leaves to the
// palette would show up as light on dark in the pictures.
QPalette darkPalette()
{
    QPalette palette;
    const QColor dark(0x2b, 0x2b, 0x2b), darker(0x1e, 0x1e, 0x1e), light(0xee, 0xee, 0xee);
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        palette.setColor(group, QPalette::Window, dark);
        palette.setColor(group, QPalette::Base, darker);
        palette.setColor(group, QPalette::AlternateBase, dark);
        palette.setColor(group, QPalette::Button, dark);
        palette.setColor(group, QPalette::ToolTipBase, dark);
        palette.setColor(group, QPalette::WindowText, light);
        palette.setColor(group, QPalette::Text, light);
        palette.setColor(group, QPalette::ButtonText, light);
        palette.setColor(group, QPalette::ToolTipText, light);
        palette.setColor(group, QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    }
    return palette;
}

// Relative luminance from sRGB channels, each made linear first; the weights add up to 1, so white
// gives 1 and black gives 0.
double luminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

// The contrast (1 to 21, as WCAG counts it) between a picture's commonest colour, its background, and
// the colour that stands out most from it, its text.
double textContrast(const QImage& image, QRgb* background = nullptr, QRgb* text = nullptr)
{
    // Alpha is forced to opaque, so the same colour counts once whatever its alpha.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    // No counted key is 0, because every key has the alpha bits set, so counts.value(0) is 0 and
    // the first colour with any pixels replaces it; on a tie the colour met first in hash order
    // stays.
    QRgb commonest = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(commonest))
            commonest = it.key();
    // Starts at 1, the contrast of a colour with itself, so a picture of a single colour returns 1
    // with the text colour equal to the background.
    double best = 1;
    QRgb standout = commonest;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double a = luminance(commonest), b = luminance(it.key());
        // White on black gives (1 + 0.05) / (0 + 0.05) = 21, the highest value.
        const double contrast = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
        if (contrast > best) {
            best = contrast;
            standout = it.key();
        }
    }
    if (background)
        *background = commonest;
    if (text)
        *text = standout;
    return best;
}

} // namespace

class TestSkin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void textReadsOnItsBackground_data();
    void textReadsOnItsBackground();
    void ownColoursKept();

private:
    std::unique_ptr<QWidget> m_window;
};

void TestSkin::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->setObjectName(QStringLiteral("MainFrm"));
    m_window->resize(300, 200);
}

// Activating the skin sets the application's style sheet, and darkPalette replaces the application
// palette; both are reset here so the next row starts from the defaults.
void TestSkin::cleanup()
{
    m_window.reset();
    QApplication::setPalette(QPalette());
    qApp->setStyleSheet(QString());
}

void TestSkin::textReadsOnItsBackground_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("widget");
    for (const bool dark : { false, true }) {
        // Two palettes times five widgets make ten rows.
        for (const char* widget : { "label", "time field", "notice panel", "message box", "disabled button" }) {
            QTest::addRow("%s palette, %s", dark ? "dark" : "light", widget) << dark << QString::fromLatin1(widget);
        }
    }
}

void TestSkin::textReadsOnItsBackground()
{
    QFETCH(bool, dark);
    QFETCH(QString, widget);
    if (dark)
        QApplication::setPalette(darkPalette());
    TSkinData skin;
    skin.setActive(true);
    // An empty application style sheet after activation means the skin found nothing to apply.
    QVERIFY2(!qApp->styleSheet().isEmpty(), "the skin is not in the resources");

    QWidget* shown = nullptr;
    std::unique_ptr<QMessageBox> box;
    if (widget == QLatin1String("label")) {
        shown = new QLabel(QStringLiteral("请选择关机时间:"), m_window.get());
    } else if (widget == QLatin1String("time field")) {
        auto* field = new QTimeEdit(QTime(23, 30, 0), m_window.get());
        field->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        shown = field;
    } else if (widget == QLatin1String("notice panel")) {
        auto* panel = new QTextBrowser(m_window.get());
        panel->setPlainText(QStringLiteral("新版本已经发布，欢迎下载。"));
        shown = panel;
    } else if (widget == QLatin1String("disabled button")) {
        auto* button = new QPushButton(QStringLiteral("停  止"), m_window.get());
        button->setEnabled(false);
        shown = button;
    } else {
        // The message box is a window of its own; without an icon or buttons its picture holds
        // only background and text, so the commonest colour is its background and the standout
        // colour is its text.
        box = std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("Zorvat定时关机"),
            QStringLiteral("无法打开网页：没有找到可以打开网页的浏览器。"));
        box->setIcon(QMessageBox::NoIcon);
        box->setStandardButtons(QMessageBox::NoButton);
    }
    // The widget to show: the message box itself, or the main window that holds the chosen widget.
    QWidget* target = box ? static_cast<QWidget*>(box.get()) : m_window.get();
    if (shown)
        shown->setGeometry(10, 10, 260, 40);
    target->show();
    QVERIFY(QTest::qWaitForWindowExposed(target));

    QRgb background = 0, text = 0;
    // From the window, as the screen shows it: a widget without a background of its own shows the window's.
    const QImage image = box ? box->grab().toImage() : m_window->grab(shown->geometry()).toImage();
    const double contrast = textContrast(image, &background, &text);
    // 4.5 is what WCAG asks of ordinary text; a disabled caption is meant to be faint, yet legible.
    const double wanted = widget == QLatin1String("disabled button") ? 2.0 : 4.5;
    QVERIFY2(contrast >= wanted,
        qPrintable(QStringLiteral("contrast %1 between text %2 and background %3")
                       .arg(contrast, 0, 'f', 2)
                       .arg(QColor(text).name(), QColor(background).name())));
}

// Under the dark palette with the skin active, labels carrying their own style sheets must keep
// exactly their red and blue text, so the skin's rules do not override a widget's own sheet.
void TestSkin::ownColoursKept()
{
    QApplication::setPalette(darkPalette());
    TSkinData skin;
    skin.setActive(true);
    auto* hint = new QLabel(QStringLiteral("提示:点击最小化或关闭可以将本窗口最小化到系统托盘图标哟!"), m_window.get());
    hint->setStyleSheet(QStringLiteral("color: red;"));
    hint->setGeometry(10, 10, 280, 20);
    auto* display = new QLabel(QStringLiteral("00:00:00"), m_window.get());
    display->setStyleSheet(QStringLiteral("color: blue;"));
    display->setGeometry(10, 40, 200, 30);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    QRgb text = 0;
    // Only the text colour is needed here, so no background is asked for; the contrast value is
    // ignored.
    textContrast(m_window->grab(hint->geometry()).toImage(), nullptr, &text);
    QCOMPARE(QColor(text).name(), QStringLiteral("#ff0000"));
    textContrast(m_window->grab(display->geometry()).toImage(), nullptr, &text);
    QCOMPARE(QColor(text).name(), QStringLiteral("#0000ff"));
}

QTEST_MAIN(TestSkin)
#include "tst_skin.moc"
