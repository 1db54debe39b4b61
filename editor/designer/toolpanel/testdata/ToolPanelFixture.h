#pragma once
// The real page designer on a page saved to the server program and loaded again, with its tool
// panel, for the tool panel's tests. Each test starts without editor settings.
#include "core/model/DisplayItem.h"
#include "core/model/VorlaneProduct.h"
#include "core/model/VorlaneProject.h"
#include "core/model/testdata/ModelDatabase.h"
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

class ToolPanelTest : public ModelDatabaseTest {
protected:
    void SetUp() override
    {
        ModelDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        EditorSettings() = tEditorSettings();
        QFile::remove(EditorIniFileName());
        media = testsupport::MakeTempFolder(QStringLiteral("panelmedia")) + u'/';
        cacheFolder = testsupport::MakeTempFolder(QStringLiteral("panelcache")) + u'/';
        project = std::make_unique<tVorlaneProject>(session.get());
        project->name = QStringLiteral("Panel Project");
        project->media = media;
        project->productwidth = 1024;
        project->productheight = 768;
        project->transtime = 1500;
        ASSERT_TRUE(project->Save());
        host = std::make_unique<QWidget>();
        cache = std::make_unique<tMediaCache>(host.get(), media, cacheFolder, 0, 0, QString(), QString(), false);
    }
    void TearDown() override
    {
        TPagePanel::ShowPreview = nullptr;
        designer.reset();
        page.reset();
        cache.reset();
        project.reset();
        ModelDatabaseTest::TearDown();
    }

    QString Picture(const QString& name, QSize size = QSize(64, 48), QColor colour = Qt::blue)
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        img.save(media + name);
        return name;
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
        designer = std::make_unique<TProductEditor>();
        designer->MediaCache = cache.get();
        designer->Project = project.get();
        designer->Page = page.get();
        designer->Session = session.get();
        designer->ProjectKey = QString::number(project->id);
        designer->resize(1300, 900);
        designer->show();
        QApplication::processEvents();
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

    QString media, cacheFolder;
    std::unique_ptr<tVorlaneProject> project;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<tMediaCache> cache;
    std::unique_ptr<tVorlaneProduct> page;
    std::unique_ptr<TProductEditor> designer;
};
