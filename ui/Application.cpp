// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include <QEvent>
#include <QScopedValueRollback>

namespace zrv {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool Application::ending()
{
    const auto* application = qobject_cast<const Application*>(QCoreApplication::instance());
    return application && application->m_ending;
}

bool Application::event(QEvent* event)
{
    if (event->type() != QEvent::Quit)
        return QApplication::event(event);
    // QApplication closes the windows within this call. Should one of them still refuse, the program runs
    // on and its user's close requests are refused again.
    const QScopedValueRollback<bool> ending(m_ending, true);
    return QApplication::event(event);
}

} // namespace zrv
