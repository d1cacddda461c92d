// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>

#include <utility>

namespace zrv {

namespace {

MessageBox::Handler& handler()
{
    static MessageBox::Handler instance;
    return instance;
}

// A box that remembers what it was opened for and whom it owes the answer, so that the next request of its
// kind can take it over. Its objectName is its kind while it takes requests, and empty once it has been
// answered or dismissed (it may still wait for its deletion then).
class Box final : public QMessageBox
{
public:
    Box(QWidget* parent, const MessageRequest& request)
        : QMessageBox(request.icon, request.title, request.text, request.buttons, parent)
        , shown(request)
    {
    }

    MessageRequest shown;
    MessageBox::Answered answered;
};

Box* boxOfKind(QWidget* parent, const QString& kind)
{
    QObjectList candidates;
    if (parent) {
        candidates = parent->children();
    } else {
        for (QWidget* window : QApplication::topLevelWidgets())
            candidates.append(window);
    }
    for (QObject* candidate : std::as_const(candidates)) {
        auto* box = dynamic_cast<Box*>(candidate);
        if (box && box->parentWidget() == parent && box->objectName() == kind)
            return box;
    }
    return nullptr;
}

void showText(Box* box, const MessageRequest& request)
{
    box->setIcon(request.icon);
    box->setWindowTitle(request.title);
    box->setTextFormat(request.textFormat);
    box->setText(request.text);
    // Empty takes the details and their button away again.
    box->setDetailedText(request.details);
}

// Buttons are not exchanged on a box that is up: Qt picks the button that Escape and the close button
// stand for when the box is shown, and would go on pointing at one that has been removed.
bool sameButtons(const MessageRequest& a, const MessageRequest& b)
{
    return a.buttons == b.buttons && a.defaultButton == b.defaultButton && a.buttonTexts == b.buttonTexts;
}

Box* makeBox(QWidget* parent, const MessageRequest& request)
{
    auto* box = new Box(parent, request);
    showText(box, request);
    if (request.defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(request.defaultButton);
    for (auto it = request.buttonTexts.cbegin(); it != request.buttonTexts.cend(); ++it) {
        if (QAbstractButton* button = box->button(it.key()))
            button->setText(it.value());
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QMessageBox::finished, box, [box](int) {
        box->setObjectName(QString());
        const MessageBox::Answered answered = std::exchange(box->answered, {});
        if (!answered)
            return;
        QAbstractButton* clicked = box->clickedButton();
        answered(clicked ? box->standardButton(clicked) : QMessageBox::Cancel);
    });
    return box;
}

} // namespace

QMessageBox* MessageBox::open(
    QWidget* parent, const char* kind, const MessageRequest& request, Answered answered)
{
    const QString name = QString::fromLatin1(kind);
    Box* box = boxOfKind(parent, name);
    if (box && !sameButtons(box->shown, request)) {
        dismiss(box);
        box = nullptr;
    }
    if (box) {
        showText(box, request);
        box->shown = request;
        // As a new box would: in front, where the user sees that something was said again.
        if (!box->isActiveWindow()) {
            box->raise();
            box->activateWindow();
        }
    } else {
        box = makeBox(parent, request);
        box->setObjectName(name);
        box->show();
    }
    box->answered = std::move(answered);
    // Tests: the real box is up (offscreen), so that the code that updates or closes it runs; the
    // handler's answer is given by pressing its button, as a user would.
    if (handler()) {
        const QMessageBox::StandardButton answer = handler()(request);
        if (answer != QMessageBox::NoButton) {
            if (QAbstractButton* button = box->button(answer)) {
                button->click();
            } else {
                const Answered pending = std::exchange(box->answered, {});
                dismiss(box);
                if (pending)
                    pending(answer);
            }
        }
    }
    return box;
}

void MessageBox::dismiss(QMessageBox* box)
{
    auto* ours = dynamic_cast<Box*>(box);
    if (!ours)
        return;
    ours->setObjectName(QString());
    ours->answered = {};
    ours->hide();
    ours->deleteLater();
}

void MessageBox::setHandler(Handler newHandler)
{
    handler() = std::move(newHandler);
}

QString MessageBox::applicationTitle()
{
    return QCoreApplication::translate("MessageBox", "Zorvat定时关机");
}

void MessageBox::error(QWidget* parent, const QString& text)
{
    open(parent, "error",
        { QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok, QMessageBox::Ok, {} });
}

} // namespace zrv
