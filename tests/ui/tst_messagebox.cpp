// SPDX-License-Identifier: GPL-3.0-or-later
// The message-box seam on the offscreen platform: boxes open without waiting, one box per kind and
// parent, what an updated box shows, and how the tests' handler answers.
#include "MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <memory>

using zrv::MessageBox;
using zrv::MessageRequest;

namespace {

// A QMessageBox is a dialog, so it is a top-level widget even when it has a parent; the visibility
// check leaves out boxes already hidden and waiting for deletion.
QList<QMessageBox*> shownBoxes()
{
    QList<QMessageBox*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
            shown.append(box);
    }
    return shown;
}

// A warning with the application's title, the given text and the given buttons (Ok unless said
// otherwise); tests change fields on the copy they get back.
MessageRequest request(const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{
    return { QMessageBox::Warning, QStringLiteral("Zorvat定时关机"), text, buttons, QMessageBox::NoButton,
        {} };
}

} // namespace

// Every test gets two fresh parent windows in init; cleanup drops the handler, destroys the
// windows and with them their boxes, deletes the parentless boxes still shown and flushes deferred
// deletions, so no box, answer or handler carries into the next test.
class TestMessageBox : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<QWidget> m_otherWindow;
    QStringList m_answers; // "<which box>: <button>"

    // The callback writes the same "which: number" string that answer() builds, so recorded
    // answers compare as plain strings; the number is the button's enum value, for example Ok is
    // 1024 and Yes is 16384.
    MessageBox::Answered recordAs(const QString& which)
    {
        return [this, which](QMessageBox::StandardButton button) {
            m_answers.append(QStringLiteral("%1: %2").arg(which).arg(int(button)));
        };
    }
    QString answer(const QString& which, QMessageBox::StandardButton button) const
    {
        return QStringLiteral("%1: %2").arg(which).arg(int(button));
    }

private slots:
    void init()
    {
        m_answers.clear();
        m_window = std::make_unique<QWidget>();
        m_otherWindow = std::make_unique<QWidget>();
    }

    void cleanup()
    {
        MessageBox::setHandler({});
        m_window.reset();
        m_otherWindow.reset();
        qDeleteAll(shownBoxes()); // those without a parent
        // Boxes that were answered or dismissed may only have been scheduled for deletion;
        // flushing here frees them before the next test counts boxes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // parents names the parents of the two boxes: "same" puts both on m_window, "none" neither,
    // "other" the second on m_otherWindow, "first only" the first on m_window and the second on
    // none; boxes is how many must be shown afterwards.
    void oneBoxPerKindAndParent_data()
    {
        QTest::addColumn<QString>("secondKind");
        QTest::addColumn<QString>("parents"); // of the first and the second box
        QTest::addColumn<bool>("otherButtons");
        QTest::addColumn<int>("boxes");
        QTest::newRow("same kind: the box says the new request") << "refusal"
                                                                 << "same" << false << 1;
        QTest::newRow("same kind, other buttons: replaced") << "refusal"
                                                            << "same" << true << 1;
        QTest::newRow("same kind without a parent") << "refusal"
                                                    << "none" << false << 1;
        QTest::newRow("another kind") << "error"
                                      << "same" << false << 2;
        QTest::newRow("same kind, another parent") << "refusal"
                                                   << "other" << false << 2;
        QTest::newRow("same kind, with and without a parent") << "refusal"
                                                              << "first only" << false << 2;
    }

    void oneBoxPerKindAndParent()
    {
        QFETCH(QString, secondKind);
        QFETCH(QString, parents);
        QFETCH(bool, otherButtons);
        QFETCH(int, boxes);
        // For "first only": first is m_window and second is nullptr, so the same kind with a
        // different parent gives two boxes.
        QWidget* first = parents == u"none" ? nullptr : m_window.get();
        QWidget* second = parents == u"same" ? m_window.get()
            : parents == u"other"            ? m_otherWindow.get()
                                             : nullptr;
        // Kept to prove open() returns without running a nested event loop inside it, as a modal
        // exec() would.
        const int loopLevel = QThread::currentThread()->loopLevel();

        const QPointer<QMessageBox> firstBox
            = MessageBox::open(first, "refusal", request(QStringLiteral("第一次")), recordAs("first"));
        // Yes and Cancel instead of Ok give the second request different buttons, which makes the
        // box be replaced rather than updated.
        const QMessageBox::StandardButtons buttons
            = otherButtons ? QMessageBox::Yes | QMessageBox::Cancel : QMessageBox::Ok;
        const QPointer<QMessageBox> secondBox = MessageBox::open(second, secondKind.toLatin1().constData(),
            request(QStringLiteral("第二次"), buttons), recordAs("second"));

        // Both calls came back while their boxes are up: no loop ran inside them, and nothing is modal.
        QCOMPARE(QThread::currentThread()->loopLevel(), loopLevel);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QTRY_COMPARE(shownBoxes().size(), boxes);
        QVERIFY(secondBox && secondBox->isVisible() && !secondBox->isModal());
        QCOMPARE(secondBox->text(), QStringLiteral("第二次"));
        QCOMPARE(secondBox->standardButtons(), buttons);
        // With two boxes expected, the first must still be a separate visible box; with one, it
        // was either updated into the second or taken over and hidden.
        QCOMPARE(firstBox && firstBox != secondBox && firstBox->isVisible(), boxes == 2);
        if (boxes == 1)
            QCOMPARE(secondBox == firstBox, !otherButtons); // updated in place unless the buttons differ

        // Clicking the second box's first button must record exactly one answer, and that answer
        // belongs to the second request.
        secondBox->buttons().constFirst()->click();
        QCOMPARE(m_answers.size(), 1);
        QVERIFY(m_answers.constFirst().startsWith(QStringLiteral("second: ")));
        // The box that was taken over never answers.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(m_answers.size(), 1);
        // The answered box closes, so one fewer box is left shown.
        QCOMPARE(shownBoxes().size(), boxes - 1);
    }

    // Refused at every one of many armings: one box, and no memory kept per request.
    void manyRequestsOfOneKindKeepOneBox()
    {
        QPointer<QMessageBox> box;
        for (int i = 0; i < 300; ++i) {
            QMessageBox* opened = MessageBox::open(m_window.get(), "refusal",
                request(QStringLiteral("第 %1 次").arg(i)), recordAs(QString::number(i)));
            if (!box) {
                box = opened;
                QVERIFY(QTest::qWaitForWindowActive(box)); // an active box is only updated, not raised
            }
            // Every one of the 300 opens returns the same box, updated rather than new.
            QCOMPARE(opened, box.data());
        }
        QCOMPARE(shownBoxes(), QList<QMessageBox*> { box });
        QCOMPARE(box->text(), QStringLiteral("第 299 次"));
        // Only one QMessageBox child of the window exists, so the repeated requests left no hidden
        // boxes behind.
        QCOMPARE(m_window->findChildren<QMessageBox*>().size(), 1);
        box->button(QMessageBox::Ok)->click();
        // Only the last callback, given with request 299, hears the answer; each earlier one was
        // replaced by the next update.
        QCOMPARE(m_answers, QStringList { answer(QStringLiteral("299"), QMessageBox::Ok) });
    }

    void updatedBoxShowsOnlyTheNewRequest()
    {
        MessageRequest withDetails = request(QStringLiteral("系统要求输入密码才能关机"));
        withDetails.details = QStringLiteral("org.freedesktop.login1.Manager.CanPowerOff\nchallenge");
        QMessageBox* box = MessageBox::open(m_window.get(), "refusal", withDetails);
        QCOMPARE(box->detailedText(), withDetails.details);

        MessageRequest plain = request(QStringLiteral("无法关闭计算机。"));
        plain.icon = QMessageBox::Critical;
        plain.title = QStringLiteral("另一个标题");
        plain.textFormat = Qt::PlainText;
        // Updating sets every field from the new request, so the details of the first request are
        // cleared because the second has none.
        QCOMPARE(MessageBox::open(m_window.get(), "refusal", plain), box);
        QCOMPARE(box->text(), plain.text);
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->windowTitle(), plain.title);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->detailedText(), QString());
        QCOMPARE(box->buttons().size(), 1); // the details' button went with them
    }

    // Said again while the user was in another window: the box comes back to the front, as a new one would.
    void updatedBoxComesToTheFront()
    {
        QMessageBox* box = MessageBox::open(m_window.get(), "refusal", request(QStringLiteral("一")));
        QVERIFY(QTest::qWaitForWindowActive(box));
        m_otherWindow->show();
        m_otherWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_otherWindow.get()));
        QCOMPARE(MessageBox::open(m_window.get(), "refusal", request(QStringLiteral("二"))), box);
        // The box that lost focus to the other window becomes active again after the update.
        QVERIFY(QTest::qWaitForWindowActive(box));
    }

    void answeredBoxMakesRoomForTheNext()
    {
        QMessageBox* first
            = MessageBox::open(m_window.get(), "refusal", request(QStringLiteral("一")), recordAs("first"));
        first->button(QMessageBox::Ok)->click();
        QMessageBox* second
            = MessageBox::open(m_window.get(), "refusal", request(QStringLiteral("二")), recordAs("second"));
        // Once the first box is answered its kind and parent are free, so the next open makes a
        // new box.
        QVERIFY(second != first);
        QCOMPARE(shownBoxes(), QList<QMessageBox*> { second });
        second->button(QMessageBox::Ok)->click();
        QCOMPARE(m_answers,
            QStringList({ answer(QStringLiteral("first"), QMessageBox::Ok),
                answer(QStringLiteral("second"), QMessageBox::Ok) }));
    }

    void dismissedBoxDoesNotAnswer()
    {
        const QPointer<QMessageBox> box = MessageBox::open(m_window.get(), "overdue",
            request(QStringLiteral("电脑将在 60 秒后关机。"), QMessageBox::Yes | QMessageBox::Cancel),
            recordAs("box"));
        // dismiss hides the box at once but only schedules its deletion, so the QPointer becomes
        // null after the flush, and no callback runs.
        MessageBox::dismiss(box);
        QVERIFY(!box->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!box);
        QCOMPARE(m_answers, QStringList {});
        // Its kind is free again.
        QVERIFY(MessageBox::open(m_window.get(), "overdue", request(QStringLiteral("再一次"))));
        QCOMPARE(shownBoxes().size(), 1);
    }

    void escapeAnswersWithTheEscapeButton()
    {
        QMessageBox* box = MessageBox::open(m_window.get(), "overdue",
            request(QStringLiteral("电脑将在 60 秒后关机。"), QMessageBox::Yes | QMessageBox::Cancel),
            recordAs("box"));
        // Escape answers with Cancel, the escape button among Yes and Cancel.
        QTest::keyClick(box, Qt::Key_Escape);
        QCOMPARE(m_answers, QStringList { answer(QStringLiteral("box"), QMessageBox::Cancel) });
    }

    void handlerAnswers_data()
    {
        QTest::addColumn<int>("handlerAnswer");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("stillShown");
        // The expected strings carry the enum values: Yes is 16384 and Ok is 1024; an Ok the box
        // lacks still reaches the callback unchanged, while NoButton records nothing and leaves
        // the box shown.
        QTest::newRow("a button of the box")
            << int(QMessageBox::Yes) << QStringList { "box: 16384" } << false;
        QTest::newRow("a button the box lacks")
            << int(QMessageBox::Ok) << QStringList { "box: 1024" } << false;
        QTest::newRow("no answer yet") << int(QMessageBox::NoButton) << QStringList {} << true;
    }

    void handlerAnswers()
    {
        QFETCH(int, handlerAnswer);
        QFETCH(QStringList, answers);
        QFETCH(bool, stillShown);
        QList<MessageRequest> seen;
        // The handler refers to locals of this slot, so cleanup clears it before any later test
        // could call it.
        MessageBox::setHandler([&](const MessageRequest& asked) {
            seen.append(asked);
            return static_cast<QMessageBox::StandardButton>(handlerAnswer);
        });
        const QPointer<QMessageBox> box = MessageBox::open(m_window.get(), "overdue",
            request(QStringLiteral("电脑将在 60 秒后关机。"), QMessageBox::Yes | QMessageBox::Cancel),
            recordAs("box"));
        // The handler is asked once at open, with the request itself.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].text, QStringLiteral("电脑将在 60 秒后关机。"));
        QCOMPARE(m_answers, answers);
        QCOMPARE(box && box->isVisible(), stillShown);
        // The handler hears the update of an open box as well.
        MessageBox::open(m_window.get(), "overdue",
            request(QStringLiteral("电脑将在 59 秒后关机。"), QMessageBox::Yes | QMessageBox::Cancel),
            recordAs("box"));
        QCOMPARE(seen.size(), 2);
        // When the handler answers, the update it hears is answered as well, so no box is left
        // shown.
        QCOMPARE(shownBoxes().size(), stillShown ? 1 : 0);
    }
};

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
