/*
 * Lets the user type a name and closes with mrOk once it is accepted. Key presses go through
 * eventFilter, which swallows those whose characters AcceptsCharacter refuses; btnOKClick then
 * looks at the text as a whole, for reserved and blank names. Folder mode skips that second step
 * and relies on UpdateOK keeping the OK button disabled while the name is blank. FolderMode is
 * read when the dialog is shown and again on OK, so it has to be set before showing.
 */
#include "editor/library/dialogs/ScriptFilename.h"

#include "core/controls/dialogs/DialogButtons.h"
#include "platform/gui/MessageBox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The longer reserved name has exactly 48 characters, so it still fits into the field and can be
// recognised; a smaller limit would cut it.
constexpr int kMaxNameLength = 48;

// The names the player gives its own downloaded and automatic schedules.
const QString kReservedNames[] = {
    QStringLiteral("Vorlane_Downloaded_Schedule_Filename.vls"),
    QStringLiteral("Vorlane_Trennick_Automatic_Schedule_Filename.vls"),
};

}  // namespace

TScrNameEdit::TScrNameEdit(QWidget* owner)
    : TVorlaneForm(owner),
      prompt_(new QLabel(QStringLiteral("Please enter a filename for your script:"), Body())),
      nameLabel_(new QLabel(QStringLiteral("Filename:"), Body())),
      edit_(new QLineEdit(Body()))
{
    setWindowTitle(QStringLiteral("Script Filename Editor"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    SetPosition(poScreenCenter);
    SetHeaderCaption(QStringLiteral("Script Name"));

    edit_->setObjectName(QStringLiteral("edName"));
    edit_->setMaxLength(kMaxNameLength);
    // The filter sees a key before the line edit does, so a refused character is stopped before it
    // can appear.
    edit_->installEventFilter(this);
    nameLabel_->setBuddy(edit_);

    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(6);
    layout->addWidget(prompt_);
    auto* row = new QHBoxLayout;
    row->addWidget(nameLabel_);
    row->addWidget(edit_, 1);
    layout->addLayout(row);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    const tOkCancelButtons okCancel = AddOkCancelButtons(bar, Body(), this, [this] { btnOKClick(); }, mrCancel);
    ok_ = okCancel.ok;
    ok_->setObjectName(QStringLiteral("btnOK"));
    cancel_ = okCancel.cancel;
    cancel_->setObjectName(QStringLiteral("btnCancel"));
    layout->addLayout(bar);

    // Connected after ok_ has been set, since UpdateOK uses it. UpdateOK is not called here, so
    // for a script the button starts enabled and an OK on the untouched field reaches the message
    // in btnOKClick.
    connect(edit_, &QLineEdit::textChanged, this, &TScrNameEdit::UpdateOK);

    setFixedSize(436, 147);
}

bool TScrNameEdit::AcceptsCharacter(QChar c)
{
    const char16_t code = c.unicode();
    if (code < 32 && code != 8)
        return false;
    // This also stops "{", "|", "}" and "~" (123 to 126), which is why "|" is not in the list
    // below.
    if (code > 122)
        return false;
    return !QStringLiteral("*/:<>?\\").contains(c);
}

void TScrNameEdit::showEvent(QShowEvent* event)
{
    // The texts are changed here and not in the constructor because the caller sets FolderMode
    // after construction.
    if (FolderMode) {
        setWindowTitle(QStringLiteral("Enter a new folder name"));
        SetHeaderCaption(QStringLiteral("New Folder"));
        nameLabel_->setText(QStringLiteral("Folder:"));
        prompt_->setText(QStringLiteral("Enter a name for your new folder:"));
        // A folder is made at once on OK, with no check of its own: a blank name never gets there.
        UpdateOK();
    }
    TVorlaneForm::showEvent(event);
    edit_->setFocus();
}

void TScrNameEdit::UpdateOK()
{
    ok_->setEnabled(!edit_->text().trimmed().isEmpty());
}

bool TScrNameEdit::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true swallows an event; returning false lets it go on to the line edit.
    if (watched != edit_ || event->type() != QEvent::KeyPress)
        return TVorlaneForm::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Keys that edit or move rather than type pass; so do the dialog's Enter and Escape.
    switch (key->key()) {
    // Return, Escape and Tab can carry a control character (13, 27, 9) as their text, which the
    // loop at the end would drop; without this list the dialog could not be confirmed or left by
    // key.
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;
    default:
        break;
    }
    // A control key with a letter types a control character (copy, cut, paste, undo...): dropped.
    if ((key->modifiers() & Qt::ControlModifier) && !(key->modifiers() & Qt::AltModifier)
        && key->key() >= Qt::Key_At && key->key() <= Qt::Key_Underscore)
        return true;
    // Keys without text, such as Shift alone, pass the loop. Ctrl together with Alt also gets this
    // far, because AltGr may be reported as that pair, and is judged by the character it types.
    // One refused character drops the whole key press.
    const QString text = key->text();
    for (const QChar c : text)
        if (!AcceptsCharacter(c))
            return true;
    return false;
}

void TScrNameEdit::btnOKClick()
{
    if (FolderMode) {
        done(mrOk);
        return;
    }
    const QString typed = edit_->text();
    for (const QString& reserved : kReservedNames) {
        // The text is compared untrimmed and in any letter case, so a name with a leading blank
        // counts as a different one.
        if (typed.compare(reserved, Qt::CaseInsensitive) == 0) {
            platform::MessageBox(this,
                                 QStringLiteral("This filename is not allowed and is reserved for internal use.  "
                                                "Please choose another."),
                                 QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
            // Returning without done() keeps the dialog open with the typed text, ready to be
            // corrected.
            return;
        }
    }
    if (typed.trimmed().isEmpty()) {
        platform::MessageBox(this, QStringLiteral("Please enter a name for this script."), QStringLiteral("Error"),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    done(mrOk);
}
