// SPDX-License-Identifier: GPL-3.0-or-later
// The program's application object: it lets the window know when the session ends the program.
#pragma once

#include <QApplication>

namespace zrv {

// At logout or shutdown the session manager's "die" reaches Qt as a quit sent to the application object,
// which then closes every window before the event loop ends. A window that refuses its user's close
// requests (it goes to the tray instead) asks ending() and lets this close happen.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    // True while the application object handles such a quit; always false when the application object is
    // not this class.
    static bool ending();

protected:
    bool event(QEvent* event) override;

private:
    bool m_ending = false;
};

} // namespace zrv
