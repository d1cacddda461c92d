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
};

class MessageBox
{
public:
    // Returns the button pressed; NoButton when the answer is not known yet (see open()).
    using Handler = std::function<QMessageBox::StandardButton(const MessageRequest&)>;

    // Shows the box and waits for the answer.
    static QMessageBox::StandardButton show(QWidget* parent, const MessageRequest& request);
    // Shows the box and returns at once; done() gets the answer (Escape and the close button give the
    // box's escape button). Returns the box so that the caller can update or close it. With a handler set
    // the box is shown all the same and the handler's answer presses its button at once (done() has then
    // run, and the box is closing); NoButton leaves it open.
    static QMessageBox* open(QWidget* parent, const MessageRequest& request,
        std::function<void(QMessageBox::StandardButton)> done);

    // Tests: every request goes to the handler instead of the screen. An empty handler restores boxes.
    static void setHandler(Handler handler);

    // The program's title for its boxes, as the platform's own error display used it.
    static QString applicationTitle();
    static void error(QWidget* parent, const QString& text);
};

} // namespace zrv
