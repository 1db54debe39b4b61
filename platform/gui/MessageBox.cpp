/*
 * Asks a question in a message box and turns the chosen button into an ID. MessageBox gets the
 * answer from answerBox, which tries a set answerer, then the unattended file, then stderr when
 * there is no QApplication, and only then a presenter or showBox on the GUI thread. Whatever the
 * outcome, MessageBox then reports it to the witness. The answerer, presenter and witness are
 * process-wide, share one mutex, and are copied out under it before being called.
 */
#include "platform/gui/MessageBox.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <cstdio>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// Held only while a function is stored or copied, not while it runs: the mutex is not recursive,
// so a callback that opened a box or called a setter under it would deadlock.
std::mutex g_answererLock;
MessageBoxAnswerer g_answerer;
MessageBoxPresenter g_presenter;  // under g_answererLock
MessageBoxWitness g_witness;      // under g_answererLock

struct ButtonSpec {
    int id;
    QMessageBox::StandardButton standard;  // NoButton: a button of our own
    // Null for the standard buttons, which Qt labels itself; read, like role, only when standard
    // is NoButton.
    const char* text;
    QMessageBox::ButtonRole role;
};

// The buttons of a button set, in the order the default-button flags count them.
std::vector<ButtonSpec> buttonsOf(unsigned type)
{
    const ButtonSpec ok{IDOK, QMessageBox::Ok, nullptr, QMessageBox::AcceptRole};
    const ButtonSpec cancel{IDCANCEL, QMessageBox::Cancel, nullptr, QMessageBox::RejectRole};
    const ButtonSpec abort{IDABORT, QMessageBox::Abort, nullptr, QMessageBox::RejectRole};
    const ButtonSpec retry{IDRETRY, QMessageBox::Retry, nullptr, QMessageBox::AcceptRole};
    const ButtonSpec ignore{IDIGNORE, QMessageBox::Ignore, nullptr, QMessageBox::AcceptRole};
    const ButtonSpec yes{IDYES, QMessageBox::Yes, nullptr, QMessageBox::YesRole};
    const ButtonSpec no{IDNO, QMessageBox::No, nullptr, QMessageBox::NoRole};
    // Qt has no standard button for these two. The macro only marks the text for translators;
    // showBox translates it, and must use the same "MessageBox" context.
    const ButtonSpec tryAgain{IDTRYAGAIN, QMessageBox::NoButton, QT_TRANSLATE_NOOP("MessageBox", "&Try Again"), QMessageBox::AcceptRole};
    const ButtonSpec cont{IDCONTINUE, QMessageBox::NoButton, QT_TRANSLATE_NOOP("MessageBox", "&Continue"), QMessageBox::AcceptRole};
    switch (type) {
    case MB_OK: return {ok};
    case MB_OKCANCEL: return {ok, cancel};
    case MB_ABORTRETRYIGNORE: return {abort, retry, ignore};
    case MB_YESNOCANCEL: return {yes, no, cancel};
    case MB_YESNO: return {yes, no};
    case MB_RETRYCANCEL: return {retry, cancel};
    case MB_CANCELTRYCONTINUE: return {cancel, tryAgain, cont};
    // The mask lets through values up to 0xF, so 0x7 to 0xF end here. answerBox takes an empty
    // list as an unknown set.
    default: return {};
    }
}

// Runs on the GUI thread, and needs a known button set: the last line takes the first spec without
// checking for an empty list.
int showBox(QWidget* parent, const QString& text, const QString& caption, unsigned flags)
{
    const std::vector<ButtonSpec> specs = buttonsOf(flags & MB_TYPEMASK);
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    // The icon bits are one number, not separate flags: 0x30 is a warning, not a question (0x20)
    // combined with an error (0x10).
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    if (flags & (MB_TOPMOST | MB_SYSTEMMODAL))
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Maps the clicked button back to its ID by pointer, since our own buttons have no standard
    // value to tell them apart.
    QHash<QAbstractButton*, int> ids;
    std::vector<QAbstractButton*> buttons;
    QAbstractButton* cancelButton = nullptr;
    for (const ButtonSpec& s : specs) {
        QAbstractButton* b = s.standard != QMessageBox::NoButton
                                 ? static_cast<QAbstractButton*>(box.addButton(s.standard))
                                 : box.addButton(QApplication::translate("MessageBox", s.text), s.role);
        ids.insert(b, s.id);
        buttons.push_back(b);
        if (s.id == IDCANCEL)
            cancelButton = b;
    }
    // Turns the flag into an index: MB_DEFBUTTON2 is 0x100, which gives 1, the second button. An
    // index past the end sets no default here and leaves it to Qt.
    const size_t def = (flags & MB_DEFMASK) >> 8;
    if (def < buttons.size())
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons[def]));
    // Escape and the close button mean Cancel where there is one, OK in a box with only OK,
    // and nothing otherwise (a Yes/No question must be answered).
    if (cancelButton)
        box.setEscapeButton(cancelButton);
    else if (buttons.size() == 1)
        box.setEscapeButton(buttons.front());
    // Blocks in a nested event loop. The return value is ignored because Qt gives an opaque one
    // for custom buttons; clickedButton() covers both kinds.
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked && ids.contains(clicked))
        return ids.value(clicked);
    // Still up, the box was not closed: the program's loops ended under it (a stop signal), and
    // nobody answered it.
    if (box.isVisible())
        return 0;
    // Closed without a choice: the answer that does least (never a Yes by default).
    if (cancelButton)
        return IDCANCEL;
    for (const ButtonSpec& s : specs)
        if (s.id == IDNO)
            return IDNO;
    // Reached only by sets with neither Cancel nor No: OK alone gives IDOK, Abort/Retry/Ignore
    // gives IDABORT.
    return specs.front().id;
}

}  // namespace

namespace {

int answerBox(QWidget* parent, const QString& text, const QString& caption, unsigned flags)
{
    MessageBoxAnswerer answer;
    {
        std::lock_guard g(g_answererLock);
        answer = g_answerer;
    }
    // Comes before the button set is checked, so an answerer is asked even about an unknown set.
    // It runs on the calling thread.
    if (answer)
        return answer(text, caption, flags);
    const std::vector<ButtonSpec> specs = buttonsOf(flags & MB_TYPEMASK);
    if (specs.empty())
        return 0;
    const QString unattended = qEnvironmentVariable("VORLANE_MESSAGEBOX_FILE");
    if (!unattended.isEmpty()) {
        // A program run without a person (tests of the real programs, unattended screens) must
        // not wait on a box: the box is written to this file and its default button is the answer.
        QFile file(unattended);
        // If the file cannot be opened, the text is dropped but the default button is still the
        // answer, so the program does not stall.
        if (file.open(QIODevice::Append)) {
            QString line = caption + u'|' + text;
            line.replace(u'\r', u' ').replace(u'\n', u' ');
            file.write(line.toUtf8() + '\n');
        }
        // An index past the end falls back to the first button: MB_DEFBUTTON4 gives 3, which
        // Retry/Cancel lacks, so the answer is Retry.
        const size_t def = (flags & MB_DEFMASK) >> 8;
        return specs[def < specs.size() ? def : 0].id;
    }
    // Also null when the application object is a plain QCoreApplication, which cannot show
    // widgets.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        // No GUI to show it on: the text still reaches whoever reads this program's output.
        std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        return 0;
    }
    MessageBoxPresenter presenter;
    {
        std::lock_guard g(g_answererLock);
        presenter = g_presenter;
    }
    const auto show = [&] { return presenter ? presenter(parent, text, caption, flags) : showBox(parent, text, caption, flags); };
    // A blocking queued call to the thread one is already on would deadlock, so the GUI thread
    // shows the box directly.
    if (QThread::currentThread() == app->thread())
        return show();
    int result = 0;
    // The caller waits until the GUI thread's event loop has run the box, which is why the lambdas
    // may capture locals by reference. The caller must not hold anything the GUI thread needs to
    // get there.
    QMetaObject::invokeMethod(app, [&] { result = show(); }, Qt::BlockingQueuedConnection);
    return result;
}

}  // namespace

int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned flags)
{
    const int answer = answerBox(parent, text, caption, flags);
    // Runs on the caller's thread, which need not be the GUI thread. Zero is passed as an empty
    // string because AnswerName would turn it into "none".
    WitnessMessageBox(text, caption, answer == 0 ? QString() : AnswerName(answer));
    return answer;
}

QString MessageBoxLogLine(const QString& text, const QString& caption, const QString& answer)
{
    QString line = QStringLiteral("Message box \"") + caption + QStringLiteral("\": ") + text;
    line += answer.isEmpty() ? QStringLiteral(" (unanswered)") : QStringLiteral(" (answer: ") + answer + u')';
    // Done on the finished line, so breaks in the caption are replaced too.
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    return line;
}

// The names are fixed English, whatever language the buttons are shown in, so log lines stay
// comparable.
QString AnswerName(int answer)
{
    switch (answer) {
    case IDOK: return QStringLiteral("OK");
    case IDCANCEL: return QStringLiteral("Cancel");
    case IDABORT: return QStringLiteral("Abort");
    case IDRETRY: return QStringLiteral("Retry");
    case IDIGNORE: return QStringLiteral("Ignore");
    case IDYES: return QStringLiteral("Yes");
    case IDNO: return QStringLiteral("No");
    case IDCLOSE: return QStringLiteral("Close");
    case IDTRYAGAIN: return QStringLiteral("Try Again");
    case IDCONTINUE: return QStringLiteral("Continue");
    default: return QStringLiteral("none");
    }
}

// Takes effect from the next box; one already being shown keeps the copy it took.
void SetMessageBoxPresenter(MessageBoxPresenter presenter)
{
    std::lock_guard g(g_answererLock);
    g_presenter = std::move(presenter);
}

void SetMessageBoxWitness(MessageBoxWitness witness)
{
    std::lock_guard g(g_answererLock);
    g_witness = std::move(witness);
}

void WitnessMessageBox(const QString& text, const QString& caption, const QString& answer)
{
    MessageBoxWitness witness;
    {
        std::lock_guard g(g_answererLock);
        witness = g_witness;
    }
    if (witness)
        witness(text, caption, answer);
}

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer)
{
    std::lock_guard g(g_answererLock);
    g_answerer = std::move(answerer);
}

}  // namespace platform
