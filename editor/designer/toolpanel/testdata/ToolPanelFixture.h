#pragma once
// The real page designer on a page saved to the server program and loaded again, with its tool
// panel, for the tool panel's tests that drive its content panels offscreen. Each test starts
// without editor settings.
#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "editor/designer/testdata/DesignerFixture.h"
#include "editor/designer/ProductEditor.h"
#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/designer/toolpanel/panels/PagePanel.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/media/MediaCaching.h"
#include "testsupport/env/TestEnv.h"

#include <QApplication>
#include <QFile>
#include <QImage>

#include <functional>
#include <memory>

struct tPanelItemSpec {
    int type;         // itText, itMedia...
    QString content;  // text, or media file name
    QRect at;
    QString name;
};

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
        CloseDesigner();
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
    // and opens the designer on it. Items get their depth in list order and, when they have none,
    // a name.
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
            OpenPage(made->id);
        } else {
            CloseDesigner();
            page = std::move(made);
            OpenDesignerOnPage();
        }
    }

    // Saves a page with the items (depth in list order, names as given), and returns its row id.
    int SavePage(const QList<tPanelItemSpec>& specs, int width = 1024, int height = 768, const QString& pageId = "designed")
    {
        tVorlaneProduct saved(session.get());
        saved.project = project->id;
        saved.title = QStringLiteral("Designed");
        saved.pageId = pageId;
        saved.width = width;
        saved.height = height;
        int depth = 0;
        for (const tPanelItemSpec& spec : specs) {
            auto item = Item(spec.type, spec.content, spec.at);
            item->depth = depth++;
            item->name = spec.name;
            saved.AddItem(std::move(item));
        }
        EXPECT_TRUE(saved.Save());
        return saved.id;
    }

    // Loads the page from the server and opens the designer on it.
    void OpenPage(int row)
    {
        CloseDesigner();
        pageRow = row;
        page = std::make_unique<tVorlaneProduct>(session.get());
        ASSERT_TRUE(page->Load(row));
        OpenDesignerOnPage();
    }
    void OpenPage(const QList<tPanelItemSpec>& specs, int width = 1024, int height = 768)
    {
        OpenPage(SavePage(specs, width, height));
    }
    void CloseDesigner()
    {
        panel = nullptr;
        designer.reset();
        page.reset();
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

    // Selects exactly these items as a click on the surface does, focusing the last of them.
    void Select(QList<int> indices)
    {
        for (int i = 0; i < page->ItemCount(); ++i)
            page->GetItem(i)->selected = indices.contains(i);
        panel->FocusedItem = indices.isEmpty() ? -1 : indices.last();
        const int n = int(indices.size());
        panel->ShowSelectionState(n == 0 ? TCtrlPanel::ssNone : n == 1 ? TCtrlPanel::ssOne : TCtrlPanel::ssMany, n);
        panel->FillFromItem();
        panel->TabSheet4Show();
    }
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < page->ItemCount(); ++i)
            names << page->GetItem(i)->name;
        return names;
    }
    // The page as stored: its item names in depth order.
    QStringList StoredNames()
    {
        return Column(QStringLiteral("select name from dispitem where prodid=") + QString::number(pageRow) +
                      QStringLiteral(" order by depth"));
    }
    // Counts the designer's item rebuilds (the panel's OnItemsChanged), keeping what the designer does.
    void CountItemsChanged()
    {
        itemsChanged = 0;
        auto original = panel->OnItemsChanged;
        panel->OnItemsChanged = [this, original] {
            ++itemsChanged;
            if (original)
                original();
        };
    }

    TCtrlPanel* panel = nullptr;
    int pageRow = 0;
    int itemsChanged = 0;

private:
    void OpenDesignerOnPage()
    {
        OpenDesigner();
        panel = designer->ToolPanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_EQ(panel->EditedPage, page.get());
    }
};
