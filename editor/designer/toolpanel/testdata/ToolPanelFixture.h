#pragma once
// The real page designer on a page saved to the server program and loaded again, with its tool
// panel, for the tool panel's tests. Each test starts without editor settings.
#include "core/model/DisplayItem.h"
#include "core/model/VorlaneProduct.h"
#include "core/model/VorlaneProject.h"
#include "editor/designer/testdata/DesignerFixture.h"
#include "editor/designer/ProductEditor.h"
#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/designer/toolpanel/PagePanel.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/media/MediaCaching.h"
#include "testsupport/TestEnv.h"

#include <QApplication>
#include <QFile>
#include <QImage>

#include <functional>
#include <memory>

class ToolPanelTest : public DesignerTest {
protected:
    void SetUp() override
    {
        DesignerTest::SetUp();
        if (HasFatalFailure())
            return;
        // No layout kept from an earlier test; a project default for short transition times.
        QFile::remove(EditorIniFileName());
        project->transtime = 1500;
        ASSERT_TRUE(project->Save());
    }
    void TearDown() override
    {
        TPagePanel::ShowPreview = nullptr;
        DesignerTest::TearDown();
    }

    static std::unique_ptr<tDisplayItem> Item(int type, const QString& content, QRect at)
    {
        auto item = std::make_unique<tDisplayItem>();
        item->SetItemType(type);
        if (type == itText)
            item->SetText(content);
        else
            item->SetMediaFileName(content);
        item->x = at.x();
        item->y = at.y();
        item->w = at.width();
        item->h = at.height();
        return item;
    }

    // Saves the page that make fills (unless stored is false: the page stays new), loads it again
    // and opens the designer on it.
    void OpenPage(const std::function<void(tVorlaneProduct&)>& make, bool stored = true)
    {
        auto made = std::make_unique<tVorlaneProduct>(session.get());
        made->project = project->id;
        made->title = QStringLiteral("Designed");
        made->pageId = QStringLiteral("designed");
        made->width = 1024;
        made->height = 768;
        made->transtime = 800;
        if (make)
            make(*made);
        int depth = 0;
        for (auto& item : made->items) {
            item->depth = depth++;
            if (item->name.isEmpty())
                item->name = QStringLiteral("Item ") + QString::number(depth);
        }
        if (stored) {
            ASSERT_TRUE(made->Save());
            page = std::make_unique<tVorlaneProduct>(session.get());
            ASSERT_TRUE(page->Load(made->id));
        } else {
            page = std::move(made);
        }
        OpenDesigner();
    }

    TCtrlPanel* Panel() const { return designer->ToolPanel(); }
    TPagePanel* PagePanel() const { return Panel()->PagePanel(); }
    // A saved page of this project (or of another project) holding the page ID.
    void StoreOtherPage(const QString& pageId, int projectId)
    {
        tVorlaneProduct other(session.get());
        other.project = projectId;
        other.title = QStringLiteral("Other");
        other.pageId = pageId;
        ASSERT_TRUE(other.Save());
    }
};
