#pragma once
#include <QString>

#include <functional>

class QWidget;

namespace platform {

// Buttons (the low four bits of the flags).
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_CANCELTRYCONTINUE = 0x6;
constexpr unsigned MB_TYPEMASK = 0xF;
// Icons.
constexpr unsigned MB_ICONHAND = 0x10;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONASTERISK = 0x40;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_ICONMASK = 0xF0;
// Default button.
constexpr unsigned MB_DEFBUTTON1 = 0x000;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_DEFBUTTON4 = 0x300;
constexpr unsigned MB_DEFMASK = 0xF00;
// Modality and placement.
constexpr unsigned MB_APPLMODAL = 0x0000;
constexpr unsigned MB_SYSTEMMODAL = 0x1000;
constexpr unsigned MB_TASKMODAL = 0x2000;
constexpr unsigned MB_SETFOREGROUND = 0x10000;
constexpr unsigned MB_TOPMOST = 0x40000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// The message box of every program: shows text with exactly the buttons the flags ask for and
// returns the ID of the button chosen (closing the box counts as Cancel where there is one; Enter
// is the default button). Safe from any thread: the box is shown on the GUI thread. 0 when no box
// can be shown (an unknown button set, or a program without a GUI) and for a box that nobody
// answered (the program's loops ended under it, as a stop signal ends them). With the environment variable
// VORLANE_MESSAGEBOX_FILE set, no box is shown: "caption|text" is appended to that file as one
// line and the box's default button is the answer.
int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned flags);

// How a program shows its boxes to a person, in place of the standard box: the presenter gets the
// box's arguments on the GUI thread and answers as MessageBox does. The answerer and
// VORLANE_MESSAGEBOX_FILE still come first. An empty function restores the standard box.
using MessageBoxPresenter = std::function<int(QWidget* parent, const QString& text, const QString& caption, unsigned flags)>;
void SetMessageBoxPresenter(MessageBoxPresenter presenter);

// Sees every box's text, caption and answer once it is answered, however it is answered (a
// person, a test's answerer, VORLANE_MESSAGEBOX_FILE): a program's own log keeps them. The answer
// is the chosen button's name ("OK", "Yes"...), empty for a box that nobody answered (or that
// could not be shown). An empty function stops it.
using MessageBoxWitness = std::function<void(const QString& text, const QString& caption, const QString& answer)>;
void SetMessageBoxWitness(MessageBoxWitness witness);

// A box a program draws in its own form rather than through MessageBox (the branded question
// dialog, a progress box's last word) tells the witness through this, so the log holds every box
// a person sees.
void WitnessMessageBox(const QString& text, const QString& caption, const QString& answer);

// The one line a program's log keeps of a box: caption, text (on one line) and answer
// ("(answer: OK)", or "(unanswered)" for an empty one).
QString MessageBoxLogLine(const QString& text, const QString& caption, const QString& answer);

// The name of a MessageBox answer as its button shows it ("OK", "Yes"...).
QString AnswerName(int answer);

// Tests answer message boxes through this instead of a person: while set, MessageBox shows
// nothing and returns what the answerer returns. An empty function restores the real boxes.
using MessageBoxAnswerer = std::function<int(const QString& text, const QString& caption, unsigned flags)>;
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

}  // namespace platform
