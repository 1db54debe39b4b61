// The Layouts panel: storing the page as a layout, applying a layout, and changing the page size,
// in the real designer on real pages with the real dialogs.
#include "editor/designer/toolpanel/panels/LayoutsPanel.h"

#include "core/model/records/VorlaneTemplate.h"
#include "editor/designer/toolpanel/testdata/ToolPanelFixture.h"
#include "editor/library/dialogs/frmCustom.h"
#include "editor/pages/layouts/LaySel.h"
#include "editor/pages/layouts/stemplate.h"
#include "platform/gui/MessageBox.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

namespace {

class LayoutsPanelTest : public ToolPanelTest {
protected:
    TLayoutsPanel& Layouts() const { return *static_cast<TLayoutsPanel*>(panel->pnlLayouts); }
    // Saves the page as a layout of that name, answering the replace question with answer.
    QList<testsupport::MessageBoxAnswerer::Question> SaveAs(const QString& name, int answer = platform::IDOK)
    {
        testsupport::MessageBoxAnswerer answers({answer, platform::IDOK});
        testsupport::WhenModalOpens(
            [&](QWidget* modal) {
                auto* dialog = static_cast<Tstemplate*>(modal);
                dialog->Edit1->setText(name);
                dialog->OKClick();
            },
            10000, "Tstemplate");
        Layouts().Button2Click();
        return answers.Asked();
    }
    void ApplyLayout(const QString& name)
    {
        testsupport::WhenModalOpens(
            [&](QWidget* modal) {
                auto* selector = static_cast<TLaySel*>(modal);
                const QList<QListWidgetItem*> found = selector->Layouts->findItems(name, Qt::MatchExactly);
                ASSERT_EQ(found.size(), 1);
                selector->Layouts->setCurrentItem(found[0]);
                selector->OKClick();
            },
            10000, "TLaySel");
        Layouts().Button1Click();
    }
    QList<testsupport::MessageBoxAnswerer::Question> ChangeSize(QSize size, int answer)
    {
        testsupport::MessageBoxAnswerer answers({answer});
        testsupport::WhenModalOpens(
            [&](QWidget* modal) {
                auto* dialog = static_cast<TfrmCustom*>(modal);
                dialog->PageWidth()->setValue(size.width());
                dialog->PageHeight()->setValue(size.height());
                dialog->btnOK()->click();
            },
            10000, "TfrmCustom");
        Layouts().btnPageSizeClick();
        return answers.Asked();
    }
    QStringList LayoutIds(const QString& name)
    {
        return Column(QStringLiteral("select id from layouts where name=\"") + name + u'"');
    }
};

}  // namespace

TEST_F(LayoutsPanelTest, ASavedLayoutAppliedToAnotherPageCarriesItsItemsAndTimeout)
{
    OpenPage({{itMedia, QStringLiteral("logo.png"), QRect(100, 50, 200, 100), QStringLiteral("Logo")},
              {itText, QStringLiteral("Title"), QRect(0, 600, 1024, 100), QStringLiteral("Caption")}});
    page->SetTimeoutAction(1);
    page->SetTimeoutTarget(QStringLiteral("page9"));
    page->GetItem(0)->loopCount = 5;
    page->background = QStringLiteral("$00FF00");
    page->guides.Add(512, 0);
    const QString timeout = page->ontimeout;
    const auto asked = SaveAs(QStringLiteral("Base"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].text, QStringLiteral("Template saved sucessfully."));
    ASSERT_EQ(LayoutIds(QStringLiteral("Base")).size(), 1);
    const QString id = LayoutIds(QStringLiteral("Base"))[0];
    EXPECT_EQ(Column(QStringLiteral("select name from layoutdata where lid=") + id + QStringLiteral(" order by depth")),
              (QStringList{"Logo", "Caption"}));
    // Loop counts are no part of a layout.
    EXPECT_EQ(Column(QStringLiteral("select loopcount from layoutdata where lid=") + id + QStringLiteral(" and name=\"Logo\"")),
              QStringList{"0"});

    // Another page of half the width takes the layout at the selector's size.
    OpenPage(SavePage({{itMedia, QStringLiteral("old.png"), QRect(0, 0, 5, 5), QStringLiteral("Old")}}, 512, 768,
                      QStringLiteral("other")));
    Select({0});
    ApplyLayout(QStringLiteral("Base"));
    EXPECT_EQ(Names(), (QStringList{"Logo", "Caption"}));
    EXPECT_EQ(page->width, 512);
    EXPECT_EQ(QRect(page->GetItem(0)->x, page->GetItem(0)->y, page->GetItem(0)->w, page->GetItem(0)->h),
              QRect(50, 50, 100, 100));
    EXPECT_EQ(page->ontimeout, timeout);
    EXPECT_EQ(page->GetTimeoutAction(), 1);
    EXPECT_EQ(page->GetTimeoutTarget(), QStringLiteral("page9"));
    EXPECT_EQ(page->background, QStringLiteral("$00FF00"));
    ASSERT_EQ(page->guides.Count(), 1);
    EXPECT_EQ(page->guides.GetGuide(0)->Position, 256);
    EXPECT_EQ(panel->FocusedItem, -1);
    EXPECT_EQ(panel->SelectionState(), TCtrlPanel::ssNone);
    EXPECT_TRUE(designer->HasUndoCopy());
    EXPECT_FALSE(panel->Suspended());
}

TEST_F(LayoutsPanelTest, SavingUnderAnExistingNameReplacesTheLayoutOnlyWhenAskedTo)
{
    OpenPage({{itMedia, QStringLiteral("logo.png"), QRect(0, 0, 10, 10), QStringLiteral("First")}});
    SaveAs(QStringLiteral("Base"));
    const QStringList first = LayoutIds(QStringLiteral("Base"));
    ASSERT_EQ(first.size(), 1);
    page->GetItem(0)->name = QStringLiteral("Second");

    auto asked = SaveAs(QStringLiteral("Base"), platform::IDCANCEL);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].text, QStringLiteral("A template with this name already exists.\r\nWould you like to replace it?"));
    EXPECT_EQ(LayoutIds(QStringLiteral("Base")), first);
    EXPECT_EQ(Column(QStringLiteral("select name from layoutdata where lid=") + first[0]), QStringList{"First"});

    asked = SaveAs(QStringLiteral("Base"), platform::IDOK);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].text, QStringLiteral("Template saved sucessfully."));
    const QStringList second = LayoutIds(QStringLiteral("Base"));
    ASSERT_EQ(second.size(), 1);
    EXPECT_NE(second, first);
    EXPECT_EQ(Column(QStringLiteral("select name from layoutdata where lid=") + second[0]), QStringList{"Second"});
    EXPECT_EQ(Column(QStringLiteral("select count(*) from layoutdata where lid=") + first[0]), QStringList{"0"});
}

TEST_F(LayoutsPanelTest, AReplacementThatFailsToSaveKeepsTheOldLayout)
{
    OpenPage({{itMedia, QStringLiteral("logo.png"), QRect(0, 0, 10, 10), QStringLiteral("First")}});
    SaveAs(QStringLiteral("Base"));
    const QStringList first = LayoutIds(QStringLiteral("Base"));
    ASSERT_EQ(first.size(), 1);
    // The server refuses every new layout from now on, while it still deletes and reads them.
    ASSERT_TRUE(Exec(QStringLiteral("alter table layouts drop column miscsettings")));
    const auto asked = SaveAs(QStringLiteral("Base"), platform::IDOK);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].text, QStringLiteral("Error saving template."));
    EXPECT_EQ(LayoutIds(QStringLiteral("Base")), first);
    EXPECT_EQ(Column(QStringLiteral("select name from layoutdata where lid=") + first[0]), QStringList{"First"});
}

TEST_F(LayoutsPanelTest, ChangingThePageSizeScalesTheContentWhenAskedWithHalvesToEven)
{
    const struct {
        const char* label;
        int answer;
        QRect expected;
        int guide;
        QSize size;
    } cases[] = {
        {"scaled", platform::IDYES, QRect(50, 10, 26, 21), 150, QSize(512, 768)},
        {"size only", platform::IDNO, QRect(101, 10, 51, 21), 299, QSize(512, 768)},
        {"cancelled", platform::IDCANCEL, QRect(101, 10, 51, 21), 299, QSize(1024, 768)},
    };
    for (const auto& c : cases) {
        OpenPage({{itMedia, QStringLiteral("logo.png"), QRect(101, 10, 51, 21), QStringLiteral("Logo")}});
        page->guides.Add(299, 0);  // 149.5: the even neighbour is 150
        const auto asked = ChangeSize(QSize(512, 768), c.answer);
        ASSERT_EQ(asked.size(), 1) << c.label;
        EXPECT_EQ(asked[0].text, QStringLiteral("Would you like the content on this page resized and scaled to the new size?"));
        const tDisplayItem* item = page->GetItem(0);
        EXPECT_EQ(QRect(item->x, item->y, item->w, item->h), c.expected) << c.label;
        EXPECT_EQ(page->guides.GetGuide(0)->Position, c.guide) << c.label;
        EXPECT_EQ(QSize(page->width, page->height), c.size) << c.label;
        EXPECT_EQ(designer->HasUndoCopy(), c.answer != platform::IDCANCEL) << c.label;
    }
    // A page without items or guides changes size without a question.
    OpenPage(QList<tPanelItemSpec>{});
    EXPECT_TRUE(ChangeSize(QSize(800, 600), platform::IDCANCEL).isEmpty());
    EXPECT_EQ(QSize(page->width, page->height), QSize(800, 600));
}

TEST(LayoutScaling, ItemsAndGuidesScaleByEachAxisAndRoundHalvesToEven)
{
    tVorlaneProduct page(nullptr);
    page.width = 1000;
    page.height = 500;
    auto item = std::make_unique<tDisplayItem>();
    item->x = 101;
    item->w = 51;
    item->y = 3;
    item->h = 5;
    page.AddItem(std::move(item));
    page.guides.Add(301, 0);  // vertical line: scales with the width
    page.guides.Add(301, 1);  // horizontal line: scales with the height
    ScalePageContent(page, 500, 1500);
    const tDisplayItem* scaled = page.GetItem(0);
    EXPECT_EQ(scaled->x, 50);   // 50.5
    EXPECT_EQ(scaled->w, 26);   // 25.5
    EXPECT_EQ(scaled->y, 9);
    EXPECT_EQ(scaled->h, 15);
    EXPECT_EQ(page.guides.GetGuide(0)->Position, 150);  // 150.5
    EXPECT_EQ(page.guides.GetGuide(1)->Position, 903);
    EXPECT_EQ(QSize(page.width, page.height), QSize(500, 1500));
}
