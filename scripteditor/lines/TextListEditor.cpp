/*
 * Edits a list of strings as plain text, one value a line. Execute fills a dialog through
 * SetLines, runs it modally and reads Lines back only on OK; while the window is open the text in
 * memo_ is the only copy of the list. Loading, saving and page picking go through function members
 * that the constructor fills with real dialogs and that can be replaced before a click. A load or
 * save that succeeds sets lastFile_, which ChooserStart uses for the next chooser.
 */
#include "scripteditor/lines/TextListEditor.h"

#include "core/controls/forms/TextBoxTab.h"
#include "editor/library/pagelist/ChoosePageScript.h"
#include "platform/files/Paths.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SaveFile.h"
#include "platform/gui/MessageBox.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

const QString kFilter = QStringLiteral("Text Files (*.txt);;All Files (*.*)");

}  // namespace

TfrmListEditor::TfrmListEditor(QWidget* owner)
    : QDialog(owner),
      memo_(new QPlainTextEdit(this)),
      load_(new QPushButton(QStringLiteral("&Load from File..."), this)),
      save_(new QPushButton(QStringLiteral("&Save to File..."), this)),
      addPages_(new QPushButton(QStringLiteral("&Add Page IDs..."), this)),
      ok_(new QPushButton(QStringLiteral("&OK"), this)),
      cancel_(new QPushButton(QStringLiteral("&Cancel"), this))
{
    setWindowTitle(QStringLiteral("List Editor"));
    memo_->setObjectName(QStringLiteral("Memo"));
    SetTabMovesFocus(memo_);
    // A wrapped value would look like two, since a line here is a value.
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memo_, 1);
    auto* bar = new QHBoxLayout;
    bar->addWidget(load_);
    bar->addWidget(save_);
    bar->addWidget(addPages_);
    bar->addStretch(1);
    bar->addWidget(ok_);
    bar->addWidget(cancel_);
    layout->addLayout(bar);
    // Push buttons in a dialog are auto-default, so one with the focus would take Enter from OK.
    for (QPushButton* b : {load_, save_, addPages_, cancel_})
        b->setAutoDefault(false);
    ok_->setDefault(true);
    resize(560, 380);

    connect(load_, &QPushButton::clicked, this, &TfrmListEditor::LoadClick);
    connect(save_, &QPushButton::clicked, this, &TfrmListEditor::SaveClick);
    connect(addPages_, &QPushButton::clicked, this, &TfrmListEditor::AddPagesClick);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // The folder and filter are read when the chooser opens, so a MediaFolder set after
    // construction and a changed lastFile_ both count. An empty result means that the user
    // cancelled.
    AskLoadFile = [this] {
        QFileDialog dialog(this, QStringLiteral("Select List to Load"), ChooserStart(), kFilter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    AskSaveFile = [this] {
        QFileDialog dialog(this, QStringLiteral("Select File to Save To"), ChooserStart(), kFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    PickPageIds = [this](int projectId) {
        TPageScriptPick pick(this);
        // Cancelling gives an empty list, which AddPagesClick treats as nothing to add.
        if (!pick.Execute(QString(), false, nullptr, true, projectId))
            return QStringList();
        return pick.Names;
    };
}

bool TfrmListEditor::Execute(QStringList& list, int projectId, QWidget* owner, const QString& mediaFolder)
{
    TfrmListEditor editor(owner);
    editor.ProjectID = projectId;
    editor.MediaFolder = mediaFolder;
    editor.SetLines(list);
    if (editor.exec() != QDialog::Accepted)
        return false;
    // The caller's list is assigned only here, after OK, so the early return leaves it as it was.
    list = editor.Lines();
    return true;
}

void TfrmListEditor::SetLines(const QStringList& lines)
{
    // Each value ends its line, so that a last value that is empty survives the way back.
    memo_->setPlainText(lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n');
}

QStringList TfrmListEditor::Lines() const
{
    const QString text = memo_->toPlainText();
    // Splitting an empty string gives one empty string, so without this an empty editor would
    // return one empty value instead of none.
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(u'\n');
    // A line break ends the line before it: after the last one there is no further value.
    if (text.endsWith(u'\n'))
        lines.removeLast();
    return lines;
}

bool TfrmListEditor::LoadFromFile(const QString& path)
{
    // A regular file only: a pipe or a device chosen here would hold the window.
    QByteArray bytes;
    // The memo is filled only after the read succeeds, so a failure keeps the current lines.
    if (!platform::ReadRegularFile(path, platform::kMaxTextFileBytes, bytes))
        return false;
    QString text = QString::fromUtf8(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // The file "one\r\ntwo\r\n" becomes "one\ntwo" in the memo. AddPagesClick therefore has to
    // supply the missing line break itself.
    if (text.endsWith(u'\n'))
        text.chop(1);
    memo_->setPlainText(text);
    return true;
}

bool TfrmListEditor::SaveToFile(const QString& path) const
{
    QByteArray bytes;
    // Each value gets its own line end, the last included: {"a", "b"} is written as "a\r\nb\r\n",
    // and an empty list as no bytes.
    for (const QString& line : Lines())
        bytes += line.toUtf8() + "\r\n";
    // Whole or not at all: a list cut short by a full disk must not replace the file as saved.
    return platform::SaveFile(path, bytes);
}

QString TfrmListEditor::ChooserStart() const
{
    return platform::ChooserFolder(lastFile_, false, MediaFolder);
}

void TfrmListEditor::LoadClick()
{
    const QString path = AskLoadFile();
    if (path.isEmpty())
        return;
    // The next chooser moves beside this file only when it could be read; a failed path leaves
    // lastFile_ alone.
    if (LoadFromFile(path))
        lastFile_ = path;
    else
        platform::MessageBox(this, QStringLiteral("An error occured loading this file"), QStringLiteral("Load Error"),
                             platform::MB_OK | platform::MB_ICONINFORMATION);
}

void TfrmListEditor::SaveClick()
{
    const QString path = AskSaveFile();
    if (path.isEmpty())
        return;
    if (SaveToFile(path))
        lastFile_ = path;
    else
        platform::MessageBox(this, QStringLiteral("An error occured saving this file"), QStringLiteral("Load Error"),
                             platform::MB_OK | platform::MB_ICONINFORMATION);
}

void TfrmListEditor::AddPagesClick()
{
    const QStringList ids = PickPageIds(ProjectID);
    if (ids.isEmpty())
        return;
    // Each value ends its line: the ids go after the last line break, never after an empty line.
    const QString text = memo_->toPlainText();
    // With ids P1 and P2, the text "a" gains "\nP1\nP2\n", while "a\n" or an empty memo gains
    // "P1\nP2\n".
    QString added = (text.isEmpty() || text.endsWith(u'\n')) ? QString() : QStringLiteral("\n");
    added += ids.join(u'\n') + u'\n';
    // A cursor of its own inserts at the end without replacing what the user has selected, and
    // keeps the undo history that setPlainText would clear.
    QTextCursor cursor(memo_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(added);
}
