/*
 * Exercises the question box, the please-wait box, the waiting gradient and the link label as
 * shown widgets, with simulated input and grabbed pixels. For the modal boxes a callback is set up
 * first; it inspects and closes the box while the Show or Ask call blocks, and the returned answer
 * is checked afterwards. The please-wait and link tests drive their widgets directly, and the
 * gradient test also watches the frame count of the bar's drawing thread.
 */
#include "core/controls/dialogs/frmMenuDialog.h"

#include "core/controls/dialogs/PleaseWaitForm.h"
#include "core/controls/forms/VorlaneButton.h"
#include "core/controls/forms/WindowsWaitingGradient.h"
#include "core/controls/forms/textLinks.h"
#include "platform/gui/MessageBox.h"
#include "testsupport/screen/Contrast.h"
#include "testsupport/screen/DialogDriver.h"

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QLabel>
#include <QList>
#include <QImage>
#include <QProgressBar>
#include <QTest>

using namespace platform;

namespace {

// Gives null for a widget of another class. The first test asserts on that; the others use the
// result directly and rely on the question box being the modal that opens.
TfrmQuestionDialog* AsQuestion(QWidget* w) { return qobject_cast<TfrmQuestionDialog*>(w); }

// Checks that empty captions hide their buttons without renumbering the rest: a lone third caption
// is still button 2 and answers 2.
TEST(ShowQuestionDialog, ButtonsShownByCaptionAndAnswersByTag)
{
    struct Case {
        const char* name;
        QString b4, b3, b2, b1;
        int press;  // tag to press, 0 = Enter
        QList<int> visible;
        int expected;
    };
    const Case cases[] = {
        {"only third caption", "", "", "Yes", "", 2, {2}, 2},
        {"only third, Enter", "", "", "Yes", "", 0, {2}, -1},
        {"four answers, leftmost", "A", "B", "C", "D", 4, {1, 2, 3, 4}, 4},
        {"four answers, rightmost", "A", "B", "C", "D", 1, {1, 2, 3, 4}, 1},
    };
    for (const auto& c : cases) {
        QList<int> shown;
        // Must be set up before ShowQuestionDialog, whose exec does not return until the box is
        // closed. The captured locals are still alive because the callback runs inside that call.
        testsupport::WhenModalOpens([&](QWidget* modal) {
            auto* d = AsQuestion(modal);
            ASSERT_NE(d, nullptr);
            for (int tag = 1; tag <= 4; ++tag)
                if (d->Button(tag)->isVisible())
                    shown << tag;
            EXPECT_EQ(d->windowTitle(), "Heading");
            EXPECT_EQ(d->lblCaptionDlg()->text(), "Heading");
            if (c.press)
                QTest::mouseClick(d->Button(c.press), Qt::LeftButton, {}, QPoint(10, 10));
            else
                QTest::keyClick(d, Qt::Key_Return);
        });
        EXPECT_EQ(ShowQuestionDialog("Heading", "Message", c.b4, c.b3, c.b2, c.b1), c.expected) << c.name;
        // Compared after the box has closed, so an empty list also reveals a callback that never
        // reached the buttons.
        EXPECT_EQ(shown, c.visible) << c.name;
    }
}

// AskQuestion is pressed on both buttons to pin the order of its answers: "Save" is button 2 and
// gives 2, "Discard" is button 1 and gives 1.
TEST(ShowQuestionDialog, WrappersMapTheirAnswers)
{
    testsupport::WhenModalOpens([](QWidget* modal) { AsQuestion(modal)->Button(2)->Click(); });
    EXPECT_EQ(AskQuestion("Q", "Save?", "Save", "Discard"), 2);
    testsupport::WhenModalOpens([](QWidget* modal) {
        auto* d = AsQuestion(modal);
        EXPECT_EQ(d->Button(2)->Caption(), "Save");
        EXPECT_EQ(d->Button(1)->Caption(), "Discard");
        d->Button(1)->Click();
    });
    EXPECT_EQ(AskQuestion("Q", "Save?", "Save", "Discard"), 1);
    bool onlyOne = false;
    testsupport::WhenModalOpens([&](QWidget* modal) {
        auto* d = AsQuestion(modal);
        // Visibility is recorded while the box is open, since the dialog is a local of
        // ShowQuestionDialog and is gone when the call returns.
        onlyOne = d->Button(1)->isVisible() && !d->Button(2)->isVisible() && !d->Button(3)->isVisible()
                  && !d->Button(4)->isVisible();
        testsupport::SaveScreenshot(d, "QuestionDialog");
        d->Button(1)->Click();
    });
    ShowMessageDialog("Database Error [2]", "Error communicating with the database.", "OK");
    EXPECT_TRUE(onlyOne);
}

// The program's log keeps each box with its answer: Enter on a box of one button (a refused
// login's) is that button's answer; on a question, Enter answers none of its answers.
TEST(ShowQuestionDialog, TheLogTellsWhatEnterAnswered)
{
    QStringList logged;
    // The witness receives the text before the caption, the reverse of the order
    // ShowQuestionDialog takes them in.
    SetMessageBoxWitness([&](const QString& text, const QString& caption, const QString& answer) {
        logged << MessageBoxLogLine(text, caption, answer);
    });
    const auto enter = [](QWidget* modal) { QTest::keyClick(AsQuestion(modal), Qt::Key_Return); };
    testsupport::WhenModalOpens(enter);
    ShowMessageDialog("Login Error", "The username or password is incorrect.  Please try again.", "OK");
    testsupport::WhenModalOpens(enter);
    // Two captions are shown, so Enter cannot be credited to either one: the call returns -1 and
    // the log line says unanswered.
    EXPECT_EQ(AskQuestion("Log Off", "Are you sure you want to log off?", "Yes", "No"), -1);
    // The witness refers to the local list, so it has to be removed before the test ends.
    SetMessageBoxWitness({});
    EXPECT_EQ(logged, (QStringList{"Message box \"Login Error\": The username or password is incorrect.  Please try again. (answer: OK)",
                                   "Message box \"Log Off\": Are you sure you want to log off? (unanswered)"}));
}

// A refused login's box reads clearly: its heading on the top picture, and its one button's
// caption as it first shows and with the mouse over it, each at 4.5:1 or better against what lies
// beneath, measured on the pixels.
TEST(ShowQuestionDialog, TheHeadingAndTheButtonReadClearly)
{
    struct Seen {
        QString what;
        testsupport::tTextContrast contrast;
    };
    QList<Seen> seen;
    testsupport::WhenModalOpens([&](QWidget* modal) {
        auto* d = AsQuestion(modal);
        TVorlaneButton* ok = d->Button(1);
        // Takes the same widget with and without its text, so that the pixels that differ are
        // those of the letters. The text is put back afterwards for the next measurement.
        const auto measure = [&](const QString& what, QWidget* shown, const std::function<void(bool)>& withText) {
            QTest::qWait(700);  // past the fade between faces
            const QImage text = shown->grab().toImage();
            withText(false);
            const QImage bare = shown->grab().toImage();
            withText(true);
            seen.append({what, testsupport::MeasureTextContrast(text, bare)});
        };
        const QString heading = d->lblCaptionDlg()->text();
        const auto headingShown = [&](bool on) { d->lblCaptionDlg()->setText(on ? heading : QString()); };
        const auto captionShown = [&](bool on) { ok->SetCaption(on ? QStringLiteral("OK") : QString()); };
        // The heading is measured on the whole dialog, because the picture behind it is a separate
        // widget and the label alone would not show it.
        measure("the heading", d, headingShown);
        measure("OK as shown", ok, captionShown);
        // The pointer is moved before measuring; the wait inside measure then lets the hover face
        // finish fading in.
        QTest::mouseMove(ok, ok->rect().center());
        measure("OK under the mouse", ok, captionShown);
        d->Button(1)->Click();
    });
    ShowMessageDialog("Login Error", "The username or password is incorrect.  Please try again.", "OK");
    // Without this count the loop below would pass with nothing measured.
    ASSERT_EQ(seen.size(), 3);
    for (const Seen& s : seen) {
        // A minimum number of text pixels is required first, as a ratio says nothing when no
        // letters were found.
        EXPECT_GT(s.contrast.pixels, 50) << s.what.toStdString() << ": no text found";
        EXPECT_GE(s.contrast.ratio, 4.5) << s.what.toStdString() << ": " << s.contrast.text.name().toStdString()
                                         << " on " << s.contrast.ground.name().toStdString();
    }
}

// Covers the choice between the two bars and the refusal of ordinary close requests.
TEST(TfrmPleaseWait, ShowsWaitingBarOrProgressAndClosesOnlyThroughCloseDialog)
{
    TfrmPleaseWait form;
    form.SetMessage("Copying files");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), "Please Wait...");
    EXPECT_EQ(form.HeaderCaption(), "Working...");
    EXPECT_TRUE(form.JvWaitingGradient1()->Active());
    EXPECT_FALSE(form.pb()->isVisible());
    EXPECT_TRUE(form.WaitingPanel()->isVisible());

    struct Case { int max; bool progress, waiting; };
    // A positive maximum shows the progress bar, zero the waiting bar, and a negative one neither.
    for (const Case& c : {Case{10, true, false}, Case{0, false, true}, Case{-1, false, false}}) {
        form.SetProgressMax(c.max);
        EXPECT_EQ(form.pb()->isVisible(), c.progress) << c.max;
        EXPECT_EQ(form.WaitingPanel()->isVisible(), c.waiting) << c.max;
    }
    // Starts from the state left by -1, with both bars hidden, so this also shows that SetProgress
    // brings the progress bar back. The step of 2 then takes 3 to 5.
    form.SetProgress(3, 20);
    form.StepProgress(2);
    EXPECT_EQ(form.pb()->value(), 5);
    EXPECT_EQ(form.pb()->maximum(), 20);
    EXPECT_TRUE(form.pb()->isVisible());
    EXPECT_FALSE(form.WaitingPanel()->isVisible());
    testsupport::SaveScreenshot(&form, "PleaseWait");

    // Alt+F4, Escape and the window's close all ask to close: refused.
    form.close();
    QTest::keyClick(&form, Qt::Key_Escape);
    // Calls reject directly as well, so the refusal does not depend on how the key event is
    // routed.
    form.reject();
    QApplication::processEvents();
    EXPECT_TRUE(form.isVisible());
    form.CloseDialog();
    EXPECT_FALSE(form.isVisible());
}

// A position past either end shows the bar full or empty, never the position it had before; a
// maximum lowered below the position takes the position down with it.
TEST(TfrmPleaseWait, PositionsOutOfRangeAreTakenToTheNearestEnd)
{
    TfrmPleaseWait form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    struct Step {
        std::function<void()> act;
        int value, maximum;
    };
    // The steps share one form and depend on their order, each starting from the state the last
    // one left. After the maximum drops to 4, a step of 3 would reach 7 and stays at 4; a step of
    // -9 would reach -5 and gives 0.
    const Step steps[] = {
        {[&] { form.SetProgress(5, 10); }, 5, 10},
        {[&] { form.SetProgress(20, 10); }, 10, 10},
        {[&] { form.SetProgress(-3, 10); }, 0, 10},
        {[&] { form.SetProgress(8, 10); }, 8, 10},
        {[&] { form.SetProgressMax(4); }, 4, 4},
        {[&] { form.StepProgress(3); }, 4, 4},
        {[&] { form.StepProgress(-9); }, 0, 4},
        {[&] { form.SetProgress(7, 12); }, 7, 12},
        {[&] { form.SetProgress(7, 6); }, 6, 6},
    };
    int n = 0;
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(form.pb()->value(), s.value) << "step " << n;
        EXPECT_EQ(form.pb()->maximum(), s.maximum) << "step " << n;
        ++n;
    }
    // An ordinary close is refused by this form, so it is taken down through CloseDialog.
    form.CloseDialog();
}

// Follows the bar from its still picture through activation to a new size, comparing frames and
// frame counts taken from its thread.
TEST(TWindowsWaitingGradient, StillWhileInactiveMovesWhenActiveRebuildsOnResize)
{
    QWidget host;
    host.resize(320, 40);
    auto* bar = new TWindowsWaitingGradient(&host);
    bar->setGeometry(0, 0, 300, 17);
    bar->SetStartColor(clBlack);
    bar->SetEndColor(clRed);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    TUpdatingThread* t = bar->Thread();
    // Frames arrive asynchronously, so the test waits for one of the bar's full size before
    // judging any picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t->Frame().size() == QSize(300, 17); }, 2000));
    // Let the frames of showing and sizing settle before taking the still picture.
    quint64 settled = t->FrameCount();
    // Ends at the first 100 ms without a new frame, and gives up after 20 rounds, about 2 seconds.
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(100);
        if (t->FrameCount() == settled)
            break;
        settled = t->FrameCount();
    }

    // Inactive: the still picture (from black to red and back, wherever it stopped), and no new frames.
    QImage still = t->Frame();
    // Finds the lowest and highest red along row 8, the middle of the 17 rows. The gradient may
    // have stopped at any offset, so the range is checked rather than fixed positions.
    auto redRange = [](const QImage& img) {
        int lo = 255, hi = 0;
        for (int x = 0; x < img.width(); ++x) {
            lo = std::min(lo, img.pixelColor(x, 8).red());
            hi = std::max(hi, img.pixelColor(x, 8).red());
        }
        return std::pair{lo, hi};
    };
    // Leaves a little room for rounding: the darkest pixel may reach 3 and the brightest must
    // reach 250 of 255.
    EXPECT_LE(redRange(still).first, 3);
    EXPECT_GE(redRange(still).second, 250);
    const quint64 frames = t->FrameCount();
    QTest::qWait(150);
    EXPECT_EQ(t->FrameCount(), frames);
    // QImage equality also compares the pixel format, so the frame is converted to the format of
    // the grabbed picture first.
    EXPECT_EQ(bar->grab().toImage(), still.convertToFormat(bar->grab().toImage().format()));

    bar->SetActive(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t->Frame() != still; }, 1000)) << "moves once active";
    // Frames keep coming while the GUI thread is blocked (about one every 40 ms).
    const quint64 before = t->FrameCount();
    // Sleeping here stops the GUI event loop, so new frames can only come from the other thread.
    // About seven are due in 300 ms; asking for two leaves room for a loaded machine.
    QThread::msleep(300);
    EXPECT_GE(t->FrameCount(), before + 2);

    // The thread has to rebuild its picture at the new width, so the new size is awaited rather
    // than read at once.
    bar->resize(120, 17);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t->Frame().size() == QSize(120, 17); }, 5000));
    testsupport::SaveScreenshot(&host, "WaitingGradient");
}

// Walks the link through its looks in order: navy at rest, blue and underlined under the mouse,
// red while pressed. Both the mouse and the accelerator must raise clicked.
TEST(TLinkLabel, LooksFollowHoverPressAndAccelerator)
{
    QWidget form;
    auto* link = new TLinkLabel(&form);
    link->SetCaption("&Help");
    link->move(20, 20);
    int clicks = 0;
    QObject::connect(link, &TLinkLabel::clicked, [&] { ++clicks; });
    form.show();
    // The accelerator is sent as a key to the form, and Qt matches shortcuts against the active
    // window.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(link->text(), "Help");

    // Puts the link in its resting look first, since the real pointer may happen to lie over it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_EQ(link->ShownColor(), clNavy);
    EXPECT_FALSE(link->font().underline());
    // The three points are local, window and screen positions. Events are sent directly, so the
    // real pointer need not move.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(22, 22));
    QApplication::sendEvent(link, &enter);
    EXPECT_EQ(link->ShownColor(), clBlue);
    EXPECT_TRUE(link->font().underline());
    QTest::mousePress(link, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(link->ShownColor(), clRed);
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(link->ShownColor(), clBlue);
    EXPECT_EQ(clicks, 1);
    // Leaves the link before the accelerator is tried, so that the look after the click falls back
    // to navy and not to the hover blue.
    QApplication::sendEvent(link, &leave);

    QTest::keyClick(&form, Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(link->ShownColor(), clRed) << "the clicked look shows for a moment";
    // The red look goes away by itself after a delay, so the test polls for navy for up to a
    // second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return link->ShownColor() == clNavy; }, 1000));

    link->SetNormalStyle(fsBold | fsItalic);
    EXPECT_TRUE(link->font().bold());
    EXPECT_TRUE(link->font().italic());
    link->adjustSize();
    testsupport::SaveScreenshot(&form, "LinkLabel");
}

}  // namespace
