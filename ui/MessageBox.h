// SPDX-License-Identifier: GPL-3.0-or-later
// Every message box and question of the program goes through here, so that tests can answer them
// without a modal box blocking the run.
#pragma once

#include <QMap>
#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace zrv {

struct MessageRequest
{
    QMessageBox::Icon icon = QMessageBox::Information;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMap<QMessageBox::StandardButton, QString> buttonTexts; // our own captions for standard buttons
    Qt::TextFormat textFormat = Qt::AutoText; // PlainText for texts that come from elsewhere
    QString details {}; // behind "显示详细信息": the system's own words, for whoever helps the user
};

class MessageBox
{
public:
    // Returns the button pressed; NoButton when the answer is not known yet (the box stays open).
    using Handler = std::function<QMessageBox::StandardButton(const MessageRequest&)>;
    using Answered = std::function<void(QMessageBox::StandardButton)>;

    // Shows the box and returns at once: no box of the program is modal or waits in an event loop of its
    // own, since a cause that repeats (a script arming again and again against a system that refuses) would
    // otherwise stack one loop inside the other until the stack runs out.
    //
    // kind says what the box is about. While the parent still shows a box of that kind, that box says the
    // new request instead of a second one opening (it is replaced when the buttons differ), so there is
    // never more than one box of a kind; the earlier request's answer is then never delivered.
    //
    // answered() gets the answer (Escape and the close button give the box's escape button). Returns the
    // box so that the caller can update or dismiss it. With a handler set the box is shown all the same and
    // the handler's answer presses its button at once (answered() has then run, and the box is closing);
    // NoButton leaves it open.
    static QMessageBox* open(
        QWidget* parent, const char* kind, const MessageRequest& request, Answered answered = {});
    // Closes a box because the program no longer needs it, not because the user answered: its answer
    // is not delivered. Boxes not opened here are left alone.
    static void dismiss(QMessageBox* box);

    // Tests: every request goes to the handler, which may answer it. An empty handler restores boxes.
    static void setHandler(Handler handler);

    // The program's title for its boxes, as the platform's own error display used it.
    static QString applicationTitle();
    // One error box at a time: a new error takes the place of the one shown.
    static void error(QWidget* parent, const QString& text);
};

} // namespace zrv
