// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageBox.h"

#include <QAbstractButton>

namespace zrv {

namespace {

MessageBox::Handler& handler()
{
    static MessageBox::Handler instance;
    return instance;
}

QMessageBox* makeBox(QWidget* parent, const MessageRequest& request)
{
    auto* box = new QMessageBox(request.icon, request.title, request.text, request.buttons, parent);
    box->setTextFormat(request.textFormat);
    if (request.defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(request.defaultButton);
    for (auto it = request.buttonTexts.cbegin(); it != request.buttonTexts.cend(); ++it) {
        if (QAbstractButton* button = box->button(it.key()))
            button->setText(it.value());
    }
    return box;
}

} // namespace

QMessageBox::StandardButton MessageBox::show(QWidget* parent, const MessageRequest& request)
{
    if (handler())
        return handler()(request);
    QMessageBox* box = makeBox(parent, request);
    const auto answer = static_cast<QMessageBox::StandardButton>(box->exec());
    delete box;
    return answer;
}

QMessageBox* MessageBox::open(
    QWidget* parent, const MessageRequest& request, std::function<void(QMessageBox::StandardButton)> done)
{
    QMessageBox* box = makeBox(parent, request);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QMessageBox::finished, box, [box, done](int) {
        QAbstractButton* clicked = box->clickedButton();
        done(clicked ? box->standardButton(clicked) : QMessageBox::Cancel);
    });
    box->show();
    // Tests: the real box is up (offscreen), so that the code that updates or closes it runs; the
    // handler's answer is given by pressing its button, as a user would.
    if (handler()) {
        const QMessageBox::StandardButton answer = handler()(request);
        if (answer != QMessageBox::NoButton) {
            if (QAbstractButton* button = box->button(answer)) {
                button->click();
            } else {
                QObject::disconnect(box, &QMessageBox::finished, nullptr, nullptr);
                box->close();
                done(answer);
            }
        }
    }
    return box;
}

void MessageBox::setHandler(Handler newHandler)
{
    handler() = std::move(newHandler);
}

QString MessageBox::applicationTitle()
{
    return QStringLiteral("Zorvat定时关机");
}

void MessageBox::error(QWidget* parent, const QString& text)
{
    show(parent, { QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok, QMessageBox::Ok, {} });
}

} // namespace zrv
