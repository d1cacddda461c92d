// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmark's second yardstick: a plain Qt window with the main window's widgets and texts at their
// places, and nothing else (no skin, no bus, no tray, no threads). What text costs Qt at start-up, which the
// bare window never pays, shows as the difference between the two yardsticks.
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimeEdit>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("same widgets"));
    window.move(382, 220);
    window.resize(525, 264);
    const auto place = [](QWidget* widget, int x, int y, int width, int height) {
        widget->setGeometry(x, y, width, height);
    };
    place(new QLabel(QStringLiteral("提示:点击最小化或关闭可以将本窗口最小化到系统托盘图标哟!"), &window), 32, 16,
        421, 14);
    place(new QLabel(QStringLiteral("请选择关机时间:"), &window), 32, 48, 98, 13);
    place(new QTimeEdit(&window), 136, 48, 89, 25);
    place(new QProgressBar(&window), 32, 88, 281, 17);
    place(new QLabel(QStringLiteral("00:00:00"), &window), 112, 112, 99, 29);
    place(new QTextBrowser(&window), 16, 160, 495, 96);
    place(new QPushButton(QStringLiteral("开  始"), &window), 328, 40, 75, 25);
    place(new QPushButton(QStringLiteral("停  止"), &window), 424, 40, 75, 25);
    place(new QPushButton(QStringLiteral("捐助我们"), &window), 328, 80, 75, 25);
    place(new QPushButton(QStringLiteral("退出程序"), &window), 424, 80, 75, 25);
    place(new QPushButton(QStringLiteral("访问Zorvat"), &window), 328, 120, 75, 25);
    place(new QPushButton(QStringLiteral("使用帮助"), &window), 424, 120, 75, 25);
    window.show();
    return QApplication::exec();
}
