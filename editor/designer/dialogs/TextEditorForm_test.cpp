// The text editor dialog.
#include "editor/designer/dialogs/TextEditorForm.h"

#include "testsupport/screen/DialogDriver.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>

namespace {



TEST(TextEditorDialog, EditsTheTextOnOkAndLeavesItOnCancel)
{
    for (const bool ok : {true, false}) {
        TfrmTextEditor editor;
        EXPECT_EQ(editor.windowTitle(), "Edit Text");
        EXPECT_EQ(editor.HeaderCaption(), "Edit Text");
        EXPECT_EQ(editor.size(), QSize(524, 447));
        QString text = QStringLiteral("Grüße\nline two");
        testsupport::WhenModalOpens([&](QWidget* modal) {
            auto* e = static_cast<TfrmTextEditor*>(modal);
            EXPECT_EQ(e->TheText()->toPlainText(), QStringLiteral("Grüße\nline two"));
            e->TheText()->setPlainText(QStringLiteral("Ärger über Öl — and more"));
            if (ok) {
                EXPECT_FALSE(testsupport::SaveScreenshot(e, "text_editor").isEmpty());
            }
            (ok ? e->btnOK() : e->btnCancel())->click();
        });
        EXPECT_EQ(editor.Execute(text), ok);
        EXPECT_EQ(text, ok ? QStringLiteral("Ärger über Öl — and more") : QStringLiteral("Grüße\nline two"));
    }

    // Escape, typed in the text, is Cancel.
    TfrmTextEditor editor;
    QString text = QStringLiteral("kept");
    bool stayedOpen = false;
    testsupport::EscapeWhenModalOpens(&stayedOpen, "TfrmTextEditor");
    EXPECT_FALSE(editor.Execute(text));
    EXPECT_FALSE(stayedOpen);
    EXPECT_EQ(text, "kept");
}

}  // namespace
