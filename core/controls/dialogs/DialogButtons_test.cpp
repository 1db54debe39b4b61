#include "core/controls/dialogs/DialogButtons.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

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

}  // namespace
