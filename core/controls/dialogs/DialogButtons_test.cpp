#include "core/controls/dialogs/DialogButtons.h"

#include "core/controls/forms/classVorlaneForm.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// OK is the default and checks before it closes (the dialog stays up until onOk closes it);
// Cancel closes with the dialog's own cancel result; both follow what the row already holds.
TEST(AddOkCancelButtons, AppendsTheDefaultOkThenCancelAndWiresThem)
{
    QDialog dialog;
    auto* row = new QHBoxLayout(&dialog);
    row->addWidget(new QLabel(QStringLiteral("left"), &dialog));
    int okRuns = 0;
    const tOkCancelButtons b = AddOkCancelButtons(row, &dialog, &dialog, [&] { ++okRuns; }, 2, QStringLiteral("&Ok"));
    ASSERT_TRUE(b.ok && b.cancel);
    EXPECT_EQ(b.ok->text(), QStringLiteral("&Ok"));
    EXPECT_EQ(b.cancel->text(), QStringLiteral("&Cancel"));
    EXPECT_TRUE(b.ok->isDefault());
    EXPECT_FALSE(b.cancel->isDefault());
    EXPECT_EQ(row->indexOf(b.ok), 1);
    EXPECT_EQ(row->indexOf(b.cancel), 2);

    dialog.show();
    b.ok->click();
    EXPECT_EQ(okRuns, 1);
    EXPECT_TRUE(dialog.isVisible());
    b.cancel->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 2);
    EXPECT_EQ(okRuns, 1);
}

// Escape on a form clicks its Cancel button, which gives the form's own cancel result; with no
// Cancel to click (none, hidden, disabled) or with a modifier held, the form stays open.
TEST(AddOkCancelButtons, EscapeClicksCancelOnAVorlaneForm)
{
    enum tSetUp { Plain, NoCancel, Hidden, Disabled, WithShift };
    struct {
        const char* what;
        tSetUp setUp;
        bool closes;
    } const cases[] = {
        {"plain", Plain, true},           {"no Cancel button", NoCancel, false}, {"Cancel hidden", Hidden, false},
        {"Cancel disabled", Disabled, false}, {"Shift held", WithShift, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TVorlaneForm form;
        auto* row = new QHBoxLayout(form.Body());
        const tOkCancelButtons b = AddOkCancelButtons(row, form.Body(), &form, [] {}, 7);
        if (c.setUp == NoCancel)
            form.SetCancelButton(nullptr);
        int result = -1;
        QTimer::singleShot(0, &form, [&] {
            if (c.setUp == Hidden)
                b.cancel->hide();
            if (c.setUp == Disabled)
                b.cancel->setEnabled(false);
            QTest::keyClick(&form, Qt::Key_Escape, c.setUp == WithShift ? Qt::ShiftModifier : Qt::NoModifier);
            // Still open: closed from here, with a result of its own.
            if (form.isVisible())
                form.done(99);
        });
        result = form.exec();
        EXPECT_EQ(result, c.closes ? 7 : 99);
    }
}

}  // namespace
