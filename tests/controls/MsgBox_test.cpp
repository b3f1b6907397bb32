/*
 * Drives real modal message boxes and checks the result, look, thread and service registration.
 * MsgBox does not return until its box is answered, so each case first arms AnswerNextBox, whose
 * timer fires inside the box's own event loop and runs an Answer on it. The small factories build
 * those answers from keys and clicks. An answer has to end the box, or the call under test never
 * comes back.
 */
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "util/MsgBoxService.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using Answer = std::function<void(CCtrlMsgBox&)>;

// Answers the next box that opens on the GUI thread, once it is shown.
void AnswerNextBox(Answer answer)
{
    // Owned by the application, because the timer must outlive this function: the box opens after
    // it has returned.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        auto* box = qobject_cast<CCtrlMsgBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped before the answer runs, so one call answers one box even if events are handled
        // meanwhile. Deletion is deferred because this lambda belongs to a connection of the timer
        // itself.
        timer->stop();
        timer->deleteLater();
        answer(*box);
    });
    timer->start();
}

CCtrlBtnMac* ButtonFor(CCtrlMsgBox& box, int result)
{
    for (CCtrlBtnMac* b : box.Buttons())
        if (b->GetDlgCtrlID() == result)
            return b;
    // Null is a normal outcome: TypeKey uses it to leave the focus alone, while ClickButton
    // asserts against it.
    return nullptr;
}

Answer PressKey(Qt::Key key)
{
    // The key goes to the box itself, whichever button has the focus, so the box has to find the
    // default button. TypeKey covers the other route, through the focused widget.
    return [key](CCtrlMsgBox& box) { QTest::keyClick(&box, key); };
}

// The key typed where the focus is, after the focus went to the button of the result (0: where
// the box put it).
Answer TypeKey(Qt::Key key, int focusResult = 0)
{
    return [key, focusResult](CCtrlMsgBox& box) {
        if (CCtrlBtnMac* b = ButtonFor(box, focusResult))
            b->setFocus();
        ASSERT_NE(box.focusWidget(), nullptr);
        QTest::keyClick(box.focusWidget(), key);
    };
}

Answer ClickButton(int result)
{
    return [result](CCtrlMsgBox& box) {
        CCtrlBtnMac* b = ButtonFor(box, result);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    };
}

} // namespace

TEST(MsgBox, ResultsMatchTheStandardBox)
{
    struct Case {
        const char* name;
        unsigned type;
        Answer answer;
        int expected;
    };
    // Return is tried by both routes for the Yes/No types, and they must agree. With the focus
    // moved to Cancel, Return answers Cancel and not the default OK.
    const Case cases[] = {
        {"ok-enter", MB_OK, PressKey(Qt::Key_Return), IDOK},
        {"ok-escape", MB_OK | MB_ICONINFORMATION, PressKey(Qt::Key_Escape), IDOK},
        {"okcancel-escape", MB_OKCANCEL, PressKey(Qt::Key_Escape), IDCANCEL},
        {"yesno-enter", MB_YESNO | MB_ICONQUESTION, PressKey(Qt::Key_Return), IDYES},
        {"yesno-default2-enter", MB_YESNO | MB_DEFBUTTON2, PressKey(Qt::Key_Return), IDNO},
        {"yesno-click-no", MB_YESNO | MB_ICONWARNING, ClickButton(IDNO), IDNO},
        {"yesno-enter-typed", MB_YESNO | MB_ICONQUESTION, TypeKey(Qt::Key_Return), IDYES},
        {"yesno-default2-enter-typed", MB_YESNO | MB_DEFBUTTON2, TypeKey(Qt::Key_Return), IDNO},
        {"okcancel-cancel-focused-enter", MB_OKCANCEL, TypeKey(Qt::Key_Return, IDCANCEL), IDCANCEL},
        {"yesnocancel-escape", MB_YESNOCANCEL, PressKey(Qt::Key_Escape), IDCANCEL},
        {"retrycancel-retry", MB_RETRYCANCEL, ClickButton(IDRETRY), IDRETRY},
        {"abort-ignore", MB_ABORTRETRYIGNORE | MB_ICONERROR, ClickButton(IDIGNORE), IDIGNORE},
        {"yesno-escape-ignored",
         MB_YESNO,
         [](CCtrlMsgBox& box) {
             QTest::keyClick(&box, Qt::Key_Escape);
             box.close();
             EXPECT_TRUE(box.isVisible()) << "Escape or closing must not end a Yes/No box";
             // The box is still open after both attempts, so a real answer is needed to let MsgBox
             // return.
             ClickButton(IDNO)(box);
         },
         IDNO},
    };
    for (const Case& c : cases) {
        AnswerNextBox(c.answer);
        EXPECT_EQ(MsgBox(nullptr, QStringLiteral("Save the changes to the album?"), QStringLiteral("Quillary"), c.type),
                  c.expected)
            << c.name;
    }
}

TEST(MsgBox, EveryButtonIsRestyledOnAWhiteBox)
{
    struct Case {
        unsigned type;
        int buttons;
    };
    for (const Case c : {Case{MB_OK, 1}, Case{MB_YESNO, 2}, Case{MB_YESNOCANCEL, 3}, Case{MB_ABORTRETRYIGNORE, 3}}) {
        // Stays -1 if the answer never runs, which then fails the count after the call.
        int seen = -1;
        AnswerNextBox([&seen, c](CCtrlMsgBox& box) {
            const auto plain = box.findChildren<QAbstractButton*>();
            seen = static_cast<int>(box.Buttons().size());
            for (QAbstractButton* b : plain)
                EXPECT_NE(qobject_cast<CCtrlBtnMac*>(b), nullptr) << "a button kept the plain look";
            EXPECT_EQ(box.palette().color(QPalette::Window), QColor(Qt::white));
            const QImage look = review::Grab(box);
            // A painted pixel near the corner is read as well, since the palette alone does not
            // prove what is drawn.
            EXPECT_EQ(QColor(look.pixel(2, 2)), QColor(Qt::white));
            review::Save(look, QStringLiteral("msgbox-type%1").arg(c.type));
            box.Buttons().back()->click();
        });
        MsgBox(nullptr, QStringLiteral("The picture could not be read."), QStringLiteral("Quillary"),
               c.type | MB_ICONWARNING);
        EXPECT_EQ(seen, c.buttons) << c.type;
    }
}

TEST(MsgBox, WorkerCallRunsTheBoxOnTheGuiThreadAndWaits)
{
    // No button result is -1, so it stands for a call that has not returned yet.
    std::atomic<int> result{-1};
    std::atomic<bool> boxOnGuiThread{false};
    AnswerNextBox([&](CCtrlMsgBox& box) {
        boxOnGuiThread = box.thread() == qApp->thread() && QThread::currentThread() == qApp->thread();
        ClickButton(IDYES)(box);
    });
    std::thread worker([&] {
        result = MsgBox(nullptr, QStringLiteral("A newer version is available. Download it now?"),
                        QStringLiteral("Quillary"), MB_YESNO | MB_ICONQUESTION);
    });
    // The GUI thread must keep handling events here, because the timer and the box both live on
    // it. Joining straight away would block it while the worker waits for the answer.
    EXPECT_TRUE(testsupport::WaitFor([&] { return result != -1; }));
    worker.join();
    EXPECT_EQ(result, IDYES);
    EXPECT_TRUE(boxOnGuiThread);
}

TEST(MsgBox, RegisteredAsTheModelsBoxWithTheProgramTitle)
{
    RegisterMsgBoxService();
    QString caption;
    QString text;
    AnswerNextBox([&](CCtrlMsgBox& box) {
        caption = box.windowTitle();
        text = box.text();
        PressKey(Qt::Key_Escape)(box);
    });
    EXPECT_EQ(AfxMsgBox(QStringLiteral("The package could not be written."), kMbIconError, 0), IDOK);
    EXPECT_EQ(text, QStringLiteral("The package could not be written."));
    EXPECT_FALSE(caption.isEmpty());
    // Takes the service out again, as it is shared by the whole program. AfxMsgBox then returns 0
    // at once; no answer is armed, so a box that did open would hang the test.
    SetMsgBoxService(nullptr);
    EXPECT_EQ(AfxMsgBox(QStringLiteral("Nobody shows this."), kMbOk, 0), 0);
}
