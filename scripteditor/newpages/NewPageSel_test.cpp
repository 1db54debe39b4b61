// The new-page dialog: how it shows the values passed in, when OK is possible, and what OK and
// Cancel hand back.
#include "scripteditor/newpages/NewPageSel.h"

#include "plugins/slidane/myTransitions.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/env/QtPrinters.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The arguments of Execute() with their starting values. The transition is 5, not 0, because the
// dialog starts its list at entry 0: a 5 still there afterwards shows that nothing was written
// back.
struct tNewPageValues {
    QString name = "Start";
    int time = 0;
    int transition = 5;
    tTargetingMasks masks{};
};

// Runs the dialog on values; act does what the person does once it is up.
bool RunNewPageSel(tNewPageValues& values, bool several, const std::function<void(TNewPageSel&)>& act)
{
    TNewPageSel dialog;
    // Has to be set up before Execute(), which does not return until the dialog is closed; act
    // therefore has to end by closing it.
    testsupport::WhenModalOpens([&](QWidget*) { act(dialog); }, 10000, "TNewPageSel");
    return dialog.Execute("{GUID}", values.name, values.time, values.transition, values.masks, several);
}

// Each row opens a new dialog with timeIn, checks what is shown, then sets choice and seconds and
// compares the stored time. In the last row 12 comes up as entry 2 with 12 in the spin edit; entry
// 0 is chosen and 99 set, and -1 is stored, since the seconds count only with entry 2.
TEST(NewPageSel, ShowsThePageTimeAndStoresTheChosenOne)
{
    const struct {
        int timeIn;
        int shownChoice;
        bool spinEnabled;
        int choice;
        int seconds;
        int stored;
    } cases[] = {
        {-5, 0, false, 0, 30, -1},  // infinite, whatever the spin edit holds
        {0, 1, false, 1, 30, 0},    // until the media finish, whatever the spin edit holds
        {12, 2, true, 2, 30, 30},
        {12, 2, true, 0, 99, -1},
    };
    for (const auto& c : cases) {
        tNewPageValues values;
        values.time = c.timeIn;
        // Proves that the checks inside the callback ran at all.
        bool seen = false;
        EXPECT_TRUE(RunNewPageSel(values, false, [&](TNewPageSel& d) {
            EXPECT_EQ(d.cboTime->currentIndex(), c.shownChoice) << c.timeIn;
            EXPECT_EQ(d.PTime->isEnabled(), c.spinEnabled) << c.timeIn;
            // For 0 and below the time is a choice, not a number of seconds, so the spin edit's
            // value is not checked.
            if (c.timeIn > 0) {
                EXPECT_EQ(d.PTime->value(), c.timeIn);
            }
            d.cboTime->setCurrentIndex(c.choice);
            d.PTime->setValue(c.seconds);
            EXPECT_EQ(d.PTime->isEnabled(), c.choice == 2);
            seen = true;
            d.btnOK->click();
        }));
        EXPECT_TRUE(seen);
        EXPECT_EQ(values.time, c.stored) << c.timeIn << " " << c.choice;
    }
}

TEST(NewPageSel, OkNeedsANameUnlessSeveralPagesAreMade)
{
    tNewPageValues values;
    // Three blanks: the field shows and selects them, yet they do not enable OK.
    values.name = "   ";
    EXPECT_FALSE(RunNewPageSel(values, false, [](TNewPageSel& d) {
        EXPECT_EQ(d.windowTitle(), "New Page...");
        EXPECT_EQ(d.HeaderCaption(), "New Page");
        EXPECT_EQ(d.PName->selectedText(), "   ");
        EXPECT_FALSE(d.btnOK->isEnabled()) << "blanks are no name";
        d.PName->setText(" x ");
        EXPECT_TRUE(d.btnOK->isEnabled());
        d.PName->clear();
        EXPECT_FALSE(d.btnOK->isEnabled());
        d.btnCancel->click();
    }));
    values.name = "Kept";
    EXPECT_TRUE(RunNewPageSel(values, true, [](TNewPageSel& d) {
        EXPECT_TRUE(d.PName->text().isEmpty());
        EXPECT_FALSE(d.PName->isEnabled());
        EXPECT_FALSE(d.lblName->isEnabled());
        EXPECT_TRUE(d.btnOK->isEnabled());
        d.btnOK->click();
    }));
    EXPECT_EQ(values.name, "Kept") << "several pages leave the name alone";
}

TEST(NewPageSel, OkHandsBackEverythingAndCancelNothing)
{
    tNewPageValues values;
    values.time = 7;
    values.masks.fill(0x0F0F);
    EXPECT_FALSE(RunNewPageSel(values, false, [](TNewPageSel& d) {
        d.PName->setText("Changed");
        // Entry 0 would store -1 as the page time, so the 7 checked below shows that Cancel
        // dropped it.
        d.cboTime->setCurrentIndex(0);
        d.TName->setCurrentIndex(3);
        d.btnCancel->click();
    }));
    EXPECT_EQ(values.name, "Start");
    EXPECT_EQ(values.time, 7);
    EXPECT_EQ(values.transition, 5);

    EXPECT_TRUE(RunNewPageSel(values, false, [](TNewPageSel& d) {
        EXPECT_EQ(d.TName->count(), slidane::TransitionNames().size());
        EXPECT_EQ(d.TName->currentIndex(), 0) << "the transition passed in is not shown";
        EXPECT_FALSE(testsupport::SaveScreenshot(&d, "new_page_sel").isEmpty());
        d.PName->setText("Changed");
        d.TName->setCurrentIndex(3);
        // The click must leave the masks alone: they are compared with the 0x0F0F pattern below.
        d.btnTargets->click();
        d.btnOK->click();
    }));
    EXPECT_EQ(values.name, "Changed");
    EXPECT_EQ(values.transition, 3);
    // Neither time widget was touched in this run, so 7 has to survive the way into the dialog and
    // back.
    EXPECT_EQ(values.time, 7);
    tTargetingMasks expected;
    expected.fill(0x0F0F);
    EXPECT_EQ(values.masks, expected);
}

}  // namespace
