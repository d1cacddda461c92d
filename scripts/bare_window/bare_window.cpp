// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmark's yardstick: a bare Qt 6 window of the main window's size, nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare Qt window"));
    window.move(382, 220);
    window.resize(525, 264);
    window.show();
    return QApplication::exec();
}
