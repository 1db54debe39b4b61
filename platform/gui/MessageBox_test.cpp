/*
 * Checks real message boxes, scripted answers, log lines and unattended runs. MessageBox blocks
 * until it is answered, so a test that shows a real box first queues a timer, which fires inside
 * the box's own event loop and inspects or closes it. The answerer, witness and environment
 * variable are process-wide, so each test confines or resets what it sets, or later tests would
 * get its answers.
 */
#include "platform/gui/MessageBox.h"

#include "testsupport/screen/MessageBoxAnswerer.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

using namespace platform;

namespace {

// Finds the ID of a shown button. Try Again and Continue have no standard value, so they are told
// by their text once the mnemonic mark is gone: "&Try Again" becomes "Try Again". This needs
// untranslated labels; any other button gives -1.
int idOf(QMessageBox* box, QAbstractButton* b)
{
    switch (box->standardButton(b)) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: break;
    }
    const QString t = b->text().remove('&');
    return t == "Try Again" ? IDTRYAGAIN : t == "Continue" ? IDCONTINUE : -1;
}

// What a box showed, copied while it was up, since the box is gone when MessageBox returns.
// Buttons are kept as a set, so their order is not compared.
struct Seen {
    std::set<int> buttons;
    int defaultId = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title, text;
};

// Once the box is up, notes what it shows and then presses the button with id (0: Escape).
void answerNextBox(int id, Seen& seen)
{
    // The callback writes through the reference, so seen must outlive the box.
    QTimer::singleShot(0, [id, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No box is up yet, as when a worker thread has still to ask for it: try again on the next
        // turn of the loop.
        if (!box) {
            answerNextBox(id, seen);
            return;
        }
        for (QAbstractButton* b : box->buttons())
            seen.buttons.insert(idOf(box, b));
        seen.defaultId = box->defaultButton() ? idOf(box, box->defaultButton()) : 0;
        seen.icon = box->icon();
        seen.title = box->windowTitle();
        seen.text = box->text();
        for (QAbstractButton* b : box->buttons())
            if (idOf(box, b) == id)
                b->click();
        // No button is clicked this way, so the answer comes from showBox's fallback for a box
        // closed without a choice.
        if (id == 0)
            box->reject();  // as Escape or the close button would
    });
}

}  // namespace

TEST(MessageBox, ShowsExactlyTheButtonsAskedForAndReturnsTheChoice)
{
    // The onEscape column follows that fallback: Cancel if there is one, else No, else the first
    // button. Hence Abort/Retry/Ignore expects IDABORT and Yes/No expects IDNO.
    const struct { unsigned flags; std::set<int> buttons; int defaultId; QMessageBox::Icon icon; int onEscape; } cases[] = {
        {MB_OK, {IDOK}, IDOK, QMessageBox::NoIcon, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL, QMessageBox::Question, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE, QMessageBox::Critical, IDABORT},
        {MB_YESNOCANCEL | MB_ICONWARNING, {IDYES, IDNO, IDCANCEL}, IDYES, QMessageBox::Warning, IDCANCEL},
        {MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO, QMessageBox::Information, IDNO},
        {MB_RETRYCANCEL | MB_TOPMOST, {IDRETRY, IDCANCEL}, IDRETRY, QMessageBox::NoIcon, IDCANCEL},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCONTINUE, QMessageBox::NoIcon, IDCANCEL},
    };
    for (const auto& c : cases) {
        // Shows a new box for each button of the set, so a three-button set is shown three times
        // here and once more for Escape.
        for (const int press : c.buttons) {
            Seen seen;
            answerNextBox(press, seen);
            EXPECT_EQ(MessageBox(nullptr, "Save the changes?", "Ardentor", c.flags), press) << c.flags;
            EXPECT_EQ(seen.buttons, c.buttons) << c.flags;
            EXPECT_EQ(seen.defaultId, c.defaultId) << c.flags;
            EXPECT_EQ(seen.icon, c.icon) << c.flags;
            EXPECT_EQ(seen.title, "Ardentor");
            EXPECT_EQ(seen.text, "Save the changes?");
        }
        if (c.onEscape > 0) {
            Seen seen;
            answerNextBox(0, seen);
            EXPECT_EQ(MessageBox(nullptr, "x", "y", c.flags), c.onEscape) << c.flags;
        }
    }
    // A button set that does not exist shows nothing.
    EXPECT_EQ(MessageBox(nullptr, "x", "y", 0x7), 0);
}

TEST(MessageBox, AnswererRepliesWithoutShowingFromAnyThread)
{
    {
        // Three answers for four boxes, so the fourth shows what happens when the list runs out.
        testsupport::MessageBoxAnswerer answerer({IDNO, IDCANCEL, IDOK});
        EXPECT_EQ(MessageBox(nullptr, "Delete the page?", "Confirm", MB_YESNO | MB_ICONQUESTION), IDNO);
        EXPECT_EQ(MessageBox(nullptr, "Save?", "Confirm", MB_YESNOCANCEL), IDCANCEL);
        int fromThread = 0;
        // Joining at once blocks the GUI thread. That works only because the answerer replies on
        // the calling thread; a real box would wait for this thread's event loop and never return.
        std::thread([&] { fromThread = MessageBox(nullptr, "Done", "Player", MB_OK); }).join();
        EXPECT_EQ(fromThread, IDOK);
        EXPECT_EQ(MessageBox(nullptr, "Again", "Player", MB_OK), IDOK);  // the last answer repeats
        // No widget was made, so the answers came without a box.
        EXPECT_EQ(QApplication::topLevelWidgets().size(), 0);
        const auto asked = answerer.Asked();
        ASSERT_EQ(asked.size(), 4);
        EXPECT_EQ(asked[0].text, "Delete the page?");
        EXPECT_EQ(asked[0].caption, "Confirm");
        EXPECT_EQ(asked[0].flags, MB_YESNO | MB_ICONQUESTION);
        EXPECT_EQ(asked[2].caption, "Player");
    }

    // Without the answerer a box asked for from another thread is shown on the GUI thread.
    Seen seen;
    // Queued here and not in the worker, because a timer fires in the thread that started it and
    // the box lives on this one.
    answerNextBox(IDRETRY, seen);
    std::atomic<int> result{0};
    std::thread worker([&] { result = MessageBox(nullptr, "Retry?", "Worker", MB_RETRYCANCEL); });
    // The worker's box is shown from inside processEvents, so this thread must keep handling
    // events instead of joining. Zero stands for "not answered yet"; an answer of 0 would keep the
    // loop going.
    while (result == 0)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(result, IDRETRY);
    EXPECT_EQ(seen.title, "Worker");
}

// The log says how each box ended: Enter is the default button's answer; a box that the
// program's loops left under it (a stop signal ends them all) was not answered, whatever its
// buttons, and the caller is told nothing was chosen.
TEST(MessageBox, TheLogSaysTheAnswerOfEnterAndOfABoxNobodyAnswered)
{
    QStringList logged;
    SetMessageBoxWitness([&](const QString& text, const QString& caption, const QString& answer) {
        logged << MessageBoxLogLine(text, caption, answer);
    });
    const struct {
        const char* name;
        unsigned flags;
        bool enter;  // else the program's loops end under the box
        int answer;
        const char* line;
    } cases[] = {
        {"Enter on Yes/No, No the default", MB_YESNO | MB_DEFBUTTON2, true, IDNO, "Message box \"Box\": Text (answer: No)"},
        {"Enter on OK", MB_OK, true, IDOK, "Message box \"Box\": Text (answer: OK)"},
        {"OK left by a stop", MB_OK | MB_ICONERROR, false, 0, "Message box \"Box\": Text (unanswered)"},
        {"Yes/No left by a stop", MB_YESNO, false, 0, "Message box \"Box\": Text (unanswered)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        const bool enter = c.enter;
        // Captures itself by reference so that it can queue itself again until the box is up. It
        // stays alive meanwhile because MessageBox blocks in the same scope.
        const std::function<void()> act = [&act, enter] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                QTimer::singleShot(10, act);
                return;
            }
            // Return presses the default button: index 1 of Yes/No is No. exit() ends the event
            // loops but leaves the box visible, which is how showBox tells an unanswered box from
            // a closed one.
            if (enter)
                QTest::keyClick(box, Qt::Key_Return);
            else
                QCoreApplication::exit(0);
        };
        QTimer::singleShot(0, act);
        EXPECT_EQ(MessageBox(nullptr, "Text", "Box", c.flags), c.answer);
        // Comparing the whole list also proves that the witness was called exactly once.
        EXPECT_EQ(logged, QStringList{QString::fromLatin1(c.line)});
    }
    // The witness refers to the local list, so it must go before the list does.
    SetMessageBoxWitness({});
}

TEST(MessageBox, AnUnattendedProgramWritesTheBoxToItsFileAndTakesTheDefaultButton)
{
    // The process ID keeps test programs running side by side out of each other's file.
    const QString file = QDir::temp().filePath(QStringLiteral("boxes-%1.txt").arg(QCoreApplication::applicationPid()));
    // Boxes are appended, so a file left by an earlier run would spoil the comparison.
    QFile::remove(file);
    // MessageBox reads the variable on every call, so setting it now is enough.
    qputenv("VORLANE_MESSAGEBOX_FILE", QFile::encodeName(file));
    EXPECT_EQ(MessageBox(nullptr, "Line one\r\nline two", "First", MB_OK | MB_ICONWARNING), IDOK);
    EXPECT_EQ(MessageBox(nullptr, "Go on?", "Second", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Retry?", "Third", MB_RETRYCANCEL | MB_DEFBUTTON4), IDRETRY);  // no fourth button
    // Cleared before the first ASSERT, which leaves the test on failure and would otherwise keep
    // later tests unattended.
    qunsetenv("VORLANE_MESSAGEBOX_FILE");
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The carriage return and the line feed each become a space, hence the two spaces in the first
    // line.
    EXPECT_EQ(QString::fromUtf8(written.readAll()),
              QStringLiteral("First|Line one  line two\nSecond|Go on?\nThird|Retry?\n"));
    written.remove();
}
