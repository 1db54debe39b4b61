#pragma once
// The real page designer on a real page of the server program, with its tool panel, for tests that
// drive the panel's content panels offscreen.
#include "core/model/DisplayItem.h"
#include "core/model/VorlaneProduct.h"
#include "core/model/VorlaneProject.h"
#include "core/model/testdata/ModelDatabase.h"
#include "editor/designer/ProductEditor.h"
#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/media/MediaCaching.h"
#include "testsupport/TestEnv.h"

#include <QApplication>
#include <QImage>

#include <memory>

struct tPanelItemSpec {
    int type;         // itText, itMedia...
    QString content;  // text, or media file name
    QRect at;
    QString name;
};

class ToolPanelTest : public ModelDatabaseTest {
protected:
    void SetUp() override
    {
        ModelDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        EditorSettings() = tEditorSettings();
        media = testsupport::MakeTempFolder(QStringLiteral("panelmedia")) + u'/';
        cacheFolder = testsupport::MakeTempFolder(QStringLiteral("panelcache")) + u'/';
        project = std::make_unique<tVorlaneProject>(session.get());
        project->name = QStringLiteral("Panel Project");
        project->media = media;
        project->productwidth = 1024;
        project->productheight = 768;
        ASSERT_TRUE(project->Save());
        host = std::make_unique<QWidget>();
        cache = std::make_unique<tMediaCache>(host.get(), media, cacheFolder, 0, 0, QString(), QString(), false);
    }
    void TearDown() override
    {
        CloseDesigner();
        cache.reset();
        project.reset();
        ModelDatabaseTest::TearDown();
    }

    void Picture(const QString& name, QSize size, QColor colour = Qt::red)
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        ASSERT_TRUE(img.save(media + name));
    }

    // Saves a page with the items (depth in list order), and returns its row id.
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
            auto item = std::make_unique<tDisplayItem>();
            item->SetItemType(spec.type);
            if (spec.type == itText)
                item->SetText(spec.content);
            else
                item->SetMediaFileName(spec.content);
            item->x = spec.at.x();
            item->y = spec.at.y();
            item->w = spec.at.width();
            item->h = spec.at.height();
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
        designer = std::make_unique<TProductEditor>();
        designer->MediaCache = cache.get();
        designer->Project = project.get();
        designer->Page = page.get();
        designer->Session = session.get();
        designer->ProjectKey = QString::number(project->id);
        designer->resize(1300, 900);
        designer->show();
        QApplication::processEvents();
        panel = designer->ToolPanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_EQ(panel->EditedPage, page.get());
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

    QString media, cacheFolder;
    std::unique_ptr<tVorlaneProject> project;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<tMediaCache> cache;
    std::unique_ptr<tVorlaneProduct> page;
    std::unique_ptr<TProductEditor> designer;
    TCtrlPanel* panel = nullptr;
    int pageRow = 0;
    int itemsChanged = 0;
};
