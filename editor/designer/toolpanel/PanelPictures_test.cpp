// The Item, Layers, Layouts and Cropping panels as the user sees them with an item selected: every
// caption fits its control, and a picture of each panel is kept for a person to look at.
#include "editor/designer/toolpanel/ContentPanel.h"
#include "editor/designer/toolpanel/testdata/ToolPanelFixture.h"
#include "testsupport/DialogDriver.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

TEST_F(ToolPanelTest, EachPanelShowsItsCaptionsWhole)
{
    OpenPage({{itMedia, QStringLiteral("logo.png"), QRect(100, 50, 200, 100), QStringLiteral("Company Logo")},
              {itText, QStringLiteral("Welcome"), QRect(0, 600, 1024, 100), QStringLiteral("Welcome Text")},
              {itMedia, QStringLiteral("clip.mpg"), QRect(300, 200, 320, 240), QStringLiteral("Clip")}});
    page->GetItem(0)->SetCrop({4, 0, 4, 0, false});
    Select({0});
    panel->show();
    for (tContentPanel* content : {panel->pnlMediaPos, panel->pnlLayers, panel->pnlLayouts, panel->pnlCropping}) {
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
