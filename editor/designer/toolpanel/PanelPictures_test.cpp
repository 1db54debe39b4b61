// The six content panels as the user sees them with an item selected: every caption fits its
// control, the tab bar shows every panel's whole caption, and a picture of each panel is kept for a
// person to look at.
#include "editor/designer/toolpanel/ContentPanel.h"
#include "editor/designer/toolpanel/testdata/ToolPanelFixture.h"
#include "testsupport/screen/DialogDriver.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

TEST_F(ToolPanelTest, EachPanelShowsItsCaptionsWhole)
{
    OpenPage({{itMedia, QStringLiteral("logo.png"), QRect(100, 50, 200, 100), QStringLiteral("Company Logo")},
              {itText, QStringLiteral("Welcome"), QRect(0, 600, 1024, 100), QStringLiteral("Welcome Text")},
              {itMedia, QStringLiteral("clip.mpg"), QRect(300, 200, 320, 240), QStringLiteral("Clip")}});
    page->GetItem(0)->SetCrop({4, 0, 4, 0, false});
    Select({0});
    panel->show();
    // Every tab shows its whole caption with all six panels docked: none is elided or cut.
    for (tContentPanel* content : panel->ContentPanels())
        panel->DockPanel(content);
    QApplication::processEvents();
    // Only the current tab's panel shows: a docked panel never lies over another.
    for (tContentPanel* content : panel->ContentPanels())
        EXPECT_EQ(content->isVisible(), panel->PageControl->currentWidget() == content) << content->Caption.toStdString();
    QTabBar* tabs = panel->PageControl->tabBar();
    ASSERT_EQ(tabs->count(), 6);
    for (int i = 0; i < tabs->count(); ++i) {
        EXPECT_GE(tabs->tabRect(i).width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)) + 4)
            << tabs->tabText(i).toStdString();
        EXPECT_LE(tabs->tabRect(i).right(), tabs->width()) << tabs->tabText(i).toStdString();
    }
    for (tContentPanel* content : panel->ContentPanels()) {
        panel->PageControl->setCurrentWidget(content);
        QApplication::processEvents();
        for (const QLabel* label : content->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->wordWrap()) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            }
        }
        for (const QAbstractButton* button : content->findChildren<QAbstractButton*>()) {
            // A push button's hint asks for more room than its text needs; the text itself must fit.
            if (button->isVisible() && qobject_cast<const QPushButton*>(button)) {
                EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 8)
                    << button->text().toStdString();
            } else if (button->isVisible()) {
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            }
        }
        EXPECT_FALSE(testsupport::SaveScreenshot(panel, QStringLiteral("toolpanel-") + content->Caption).isEmpty());
    }
}
