#pragma once
// A project with its own media and cache folders on a real server program, for the tests that
// open the page designer: the designer's own and its tool panel's. Each test starts with the
// editor's default settings. The media folder is stored relative to the program folder, as the
// demo stores it, and the test runs from another working directory, where nothing may appear.
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/testdata/ModelDatabase.h"
#include "editor/designer/ProductEditor.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/media/MediaCaching.h"
#include "platform/files/Paths.h"
#include "testsupport/env/ElsewhereFolder.h"
#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <QFileInfo>

#include <memory>
#include <optional>

class DesignerTest : public ModelDatabaseTest {
protected:
    void SetUp() override
    {
        ModelDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        EditorSettings() = tEditorSettings();
        elsewhere.emplace();
        // A folder of its own for each test, below the program folder.
        const QString own = QFileInfo(testsupport::MakeTempFolder(QStringLiteral("designmedia"))).fileName();
        media = platform::ExeFolder() + QStringLiteral("projects/") + own + u'/';
        QDir().mkpath(media);
        cacheFolder = testsupport::MakeTempFolder(QStringLiteral("designcache")) + u'/';
        project = std::make_unique<tVorlaneProject>(session.get());
        project->name = QStringLiteral("Design Project");
        project->media = QStringLiteral("projects\\") + own + u'\\';
        project->productwidth = 1024;
        project->productheight = 768;
        ASSERT_TRUE(project->Save());
        host = std::make_unique<QWidget>();
        cache = std::make_unique<tMediaCache>(host.get(), media, cacheFolder, 0, 0, QString(), QString(), false);
    }
    void TearDown() override
    {
        designer.reset();
        page.reset();
        cache.reset();
        project.reset();
        if (elsewhere) {
            EXPECT_TRUE(elsewhere->Entries().isEmpty()) << elsewhere->Entries().join(u' ').toStdString();
        }
        elsewhere.reset();
        ModelDatabaseTest::TearDown();
    }

    // Opens the designer on page, 1300 x 900.
    void OpenDesigner()
    {
        designer = std::make_unique<TProductEditor>();
        designer->MediaCache = cache.get();
        designer->Project = project.get();
        designer->Page = page.get();
        designer->Session = session.get();
        designer->ProjectKey = QString::number(project->id);
        designer->FeedClient = feedClient;
        // Larger than the test's screen, as on a large monitor: a plain window of that size, not
        // maximised over the small screen.
        designer->setWindowState(Qt::WindowNoState);
        designer->resize(1300, 900);
        designer->show();
        QApplication::processEvents();
    }

    // A picture of one colour in the media folder; its full path.
    QString Picture(const QString& name, QSize size, QColor colour = Qt::red)
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        EXPECT_TRUE(img.save(media + name)) << name.toStdString();
        return media + name;
    }

    // The working directory while the test runs.
    std::optional<testsupport::tElsewhereFolder> elsewhere;
    // The media folder's path (the project stores it relative).
    QString media, cacheFolder;
    std::unique_ptr<tVorlaneProject> project;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<tMediaCache> cache;
    std::unique_ptr<tVorlaneProduct> page;
    std::unique_ptr<TProductEditor> designer;
    tRSSInterface* feedClient = nullptr;  // handed to the designer when set
};
