// The custom page size dialog: profile matching, ratios, the list, the toggle and the limits.
#include "editor/library/dialogs/frmCustom.h"

#include "testsupport/screen/DialogDriver.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

TEST(frmCustom, SizesSelectProfilesAndShowRatios)
{
    const struct {
        int w, h;
        int index;
        const char* ratio;
        int shownW, shownH;
    } cases[] = {
        {1440, 900, 18, "8:5", 1440, 900},
        {1024, 1600, 43, "16:25", 1024, 1600},
        {1366, 768, 17, "683:384", 1366, 768},
        {1920, 1080, 9, "16:9", 1920, 1080},
        {1024, 768, 15, "4:3", 1024, 768},
        {1000, 700, 0, "10:7", 1000, 700},
        {720, 480, 6, "3:2", 720, 480},
        {50, 40000, 0, "100:32767", 100, 32767},
    };
    for (const auto& c : cases) {
        TfrmCustom dialog;
        dialog.PageWidthValue = c.w;
        dialog.PageHeightValue = c.h;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.PageWidth()->value(), c.shownW) << c.w << "x" << c.h;
        EXPECT_EQ(dialog.PageHeight()->value(), c.shownH) << c.w << "x" << c.h;
        EXPECT_EQ(dialog.cboSizes()->currentIndex(), c.index) << c.w << "x" << c.h;
        EXPECT_EQ(dialog.ratio()->text(), c.ratio) << c.w << "x" << c.h;
        EXPECT_EQ(dialog.HeaderCaption(), "Page Size");
    }
    EXPECT_EQ(AspectRatioText(0, 768), "n/a");
    EXPECT_EQ(AspectRatioText(-3, -3), "n/a");
}

TEST(frmCustom, ListToggleAndOK)
{
    TfrmCustom dialog;
    dialog.PageWidthValue = 800;
    dialog.PageHeightValue = 600;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QComboBox* list = dialog.cboSizes();
    ASSERT_EQ(list->count(), 47);
    EXPECT_EQ(list->itemText(0), "Custom Size");
    EXPECT_EQ(list->itemText(18), "Landscape: WSXGA|1440|900");
    EXPECT_EQ(list->itemText(20), "Landscape: WSXGA|1600|1024");
    EXPECT_EQ(list->itemText(24), "Portrait: Low-Def TV (PAL)|288|352");
    EXPECT_EQ(list->itemText(46), "Portrait: QXGA|1536|2048");
    EXPECT_EQ(list->currentIndex(), 14);
    EXPECT_EQ(dialog.ratio()->text(), "4:3");
    testsupport::SaveScreenshot(&dialog, QStringLiteral("editor_custom_page_size"));
    list->showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->view()->window()));
    testsupport::SaveScreenshot(list->view()->window(), QStringLiteral("editor_custom_page_size_list"));
    list->hidePopup();

    QTest::mouseClick(dialog.btnToggle(), Qt::LeftButton);
    EXPECT_EQ(dialog.PageWidth()->value(), 600);
    EXPECT_EQ(dialog.PageHeight()->value(), 800);
    EXPECT_EQ(list->currentIndex(), 37);
    EXPECT_EQ(dialog.ratio()->text(), "3:4");

    list->setCurrentIndex(43);  // portrait WSXGA of row 20
    EXPECT_EQ(dialog.PageWidth()->value(), 1024);
    EXPECT_EQ(dialog.PageHeight()->value(), 1600);
    EXPECT_EQ(dialog.ratio()->text(), "16:25");
    list->setCurrentIndex(0);  // "Custom Size" changes nothing
    EXPECT_EQ(dialog.PageWidth()->value(), 1024);

    // Typing a size that is a profile selects it; the limits hold.
    dialog.PageWidth()->setValue(320);
    dialog.PageHeight()->setValue(200);
    EXPECT_EQ(list->currentIndex(), 10);
    dialog.PageWidth()->setValue(99);
    dialog.PageHeight()->setValue(40000);
    EXPECT_EQ(dialog.PageWidth()->value(), 100);
    EXPECT_EQ(dialog.PageHeight()->value(), 32767);
    EXPECT_EQ(list->currentIndex(), 0);

    dialog.PageWidth()->setValue(1280);
    dialog.PageHeight()->setValue(720);
    QTest::mouseClick(dialog.btnOK(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(dialog.PageWidthValue, 1280);
    EXPECT_EQ(dialog.PageHeightValue, 720);

    // Cancel keeps the caller's size.
    TfrmCustom other;
    other.PageWidthValue = 640;
    other.PageHeightValue = 480;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.PageWidth()->setValue(700);
    QTest::mouseClick(other.btnCancel(), Qt::LeftButton);
    EXPECT_EQ(other.result(), mrCancel);
    EXPECT_EQ(other.PageWidthValue, 640);
}
