#include "editor/library/select/MediaSelector.h"

#include "editor/library/EditorSettings.h"
#include "editor/library/media/FlashSnapshot.h"
#include "editor/library/media/MediaCaching.h"
#include "editor/library/select/EditingContext.h"
#include "platform/settings/IniFile.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "platform/flash/ShockwaveFlash.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/env/ElsewhereFolder.h"
#include "testsupport/env/FileSizeLimit.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/QtPrinters.h"
#include "testsupport/fixtures/SwfWriter.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/env/WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMap>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardItemModel>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <optional>

namespace {

class MediaSelectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = platform::ExeFolder() + QStringLiteral("Media/");
        QDir(root_).removeRecursively();
        // A snapshot is current while its date matches its file's (to two seconds): a file of the
        // same name made by the test before this one in the same process would pass for it.
        QDir(platform::ExeFolder() + QStringLiteral("LargeImageCache")).removeRecursively();
        QFile::remove(EditorIniFileName());
        QDir().mkpath(root_ + "Logos/2009");
        QDir().mkpath(root_ + "Sounds");
        for (const char* name : {"a.jpg", "b.PNG", "notes.txt", "noextension", "Logos/2009/a.jpg", "Logos/l.png",
                                 "Sounds/s.wav"})
            Touch(root_ + name);
        CurrentMediaFolder = root_;
        CurrentProjectGuid = QStringLiteral("{guid}");
    }
    void TearDown() override { ClearEditingContext(); }

    static void Touch(const QString& path, const QByteArray& data = "x")
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // Runs the selector over roots; inside, action looks at it and closes it.
    static bool Run(TMediaSelector& selector, const QStringList& roots, const QString& extensions,
                    const std::function<void(TMediaSelector&)>& action, bool multiSelect = false)
    {
        // A loaded machine may take seconds to show the dialog: wait long enough for it.
        testsupport::WhenModalOpens([&](QWidget*) { action(selector); }, 60000, "TMediaSelector");
        if (roots.size() == 1 && roots.first().startsWith("Media Root="))
            return selector.ExecuteInFolder(roots.first().section(u'=', 1), QStringLiteral("Pick"), multiSelect,
                                            true, extensions);
        return selector.Execute(roots, QStringLiteral("Pick"), true, extensions);
    }

    // The open dialog makes its thumbnails from its event loop: waits until they are all in.
    // Only for makers that do not handle events (pictures): see WhenThumbnailsMade.
    static void WaitForThumbnails(TMediaSelector& selector, int idleMs = 20000)
    {
        ASSERT_TRUE(testsupport::WaitUnderLoad([&] { return !selector.ThumbnailsPending(); }, idleMs));
    }

    // Calls then from the dialog's event loop once every thumbnail is in, without waiting in the
    // caller. A maker that handles events while it waits (a web page, a movie) may be under way
    // when the test's action is called (the dialog's first turn of its loop may start it first),
    // and an action waiting there would wait for ever: the maker below it cannot finish before
    // the action returns. Taking longer than idleMs (stretched by the load allowance) fails the
    // test; then is called all the same, to close the dialog.
    static void WhenThumbnailsMade(TMediaSelector& selector, const std::function<void()>& then, int idleMs = 20000)
    {
        auto* poll = new QTimer(&selector);
        QElapsedTimer waited;
        waited.start();
        QObject::connect(poll, &QTimer::timeout, &selector, [poll, waited, &selector, then, idleMs] {
            const bool pending = selector.ThumbnailsPending();
            if (pending && waited.elapsed() < qint64(idleMs) * testsupport::kLoadAllowance)
                return;
            poll->stop();
            poll->deleteLater();
            if (pending)
                ADD_FAILURE() << "thumbnails still missing after " << waited.elapsed() << " ms";
            then();
        });
        poll->start(5);
    }

    QString root_;
};

TEST_F(MediaSelectorTest, AnEmptyRootListReturnsAtOnce)
{
    TMediaSelector selector;
    EXPECT_FALSE(selector.Execute({}, QStringLiteral("x"), false, QStringLiteral(".jpg")));
    EXPECT_FALSE(selector.isVisible());
}

TEST_F(MediaSelectorTest, ExtensionListsFilterTheFiles)
{
    const struct {
        const char* extensions;
        QStringList filters;
        int comboItems;
        QStringList listed;
    } cases[] = {
        {".jpg|.png", {"|.jpg|.png|", "|.jpg|", "|.png|"}, 3, {"a.jpg", "b.PNG"}},
        {".txt", {"|.txt|", "|.txt|"}, 2, {"notes.txt"}},
        // No extensions: every file that has one; never a file without.
        {"", {"||"}, 1, {"a.jpg", "b.PNG", "notes.txt"}},
        {"|.JPG||", {"||.JPG|||", "|.JPG|"}, 2, {"a.jpg"}},
    };
    for (const auto& c : cases) {
        TMediaSelector selector;
        QStringList listed;
        Run(selector, {"Media Root=" + root_}, QString::fromUtf8(c.extensions), [&](TMediaSelector& s) {
            listed = s.ListedFiles();
            s.reject();
        });
        EXPECT_EQ(selector.FilterList, c.filters) << c.extensions;
        EXPECT_EQ(selector.FilterBox()->count(), c.comboItems) << c.extensions;
        EXPECT_EQ(listed, c.listed) << c.extensions;
    }

    // Choosing one extension in the combo narrows the list to it.
    TMediaSelector selector;
    QStringList narrowed;
    Run(selector, {"Media Root=" + root_}, ".jpg|.png", [&](TMediaSelector& s) {
        s.FilterBox()->setCurrentIndex(2);
        narrowed = s.ListedFiles();
        s.reject();
    });
    EXPECT_EQ(narrowed, QStringList{"b.PNG"});
}

TEST_F(MediaSelectorTest, ChosenFilesAreRelativeToTheirRoot)
{
    const struct {
        const char* node;
        QStringList pick;
        bool autoSize;
        QString chosen;
        QStringList selected;
    } cases[] = {
        {"Media Root", {"a.jpg"}, false, "a.jpg", {"a.jpg"}},
        {"Media Root\\Logos\\2009", {"a.jpg"}, true, "Logos\\2009\\a.jpg", {"Logos\\2009\\a.jpg"}},
        {"Media Root", {"a.jpg", "b.PNG"}, false, "a.jpg", {"a.jpg", "b.PNG"}},
    };
    for (const auto& c : cases) {
        TMediaSelector selector;
        const bool ok = Run(
            selector, {"Media Root=" + root_}, ".jpg|.png",
            [&](TMediaSelector& s) {
                s.FolderTree()->setCurrentItem(s.FindNode(QString::fromUtf8(c.node)));
                s.SelectFiles(c.pick);
                (c.autoSize ? s.AutoSizeButton() : s.OkButton())->click();
            },
            true);
        EXPECT_TRUE(ok) << c.node;
        EXPECT_EQ(selector.ChosenFile, c.chosen);
        EXPECT_EQ(selector.SelectedFiles, c.selected);
        EXPECT_EQ(selector.AutoSizeRequested, c.autoSize);
    }

    // Nothing selected: a warning, and the dialog stays; Cancel keeps a preset name.
    testsupport::MessageBoxAnswerer answerer;
    TMediaSelector selector;
    selector.ChosenFile = QStringLiteral("preset.jpg");
    bool stayed = false;
    EXPECT_FALSE(Run(selector, {"Media Root=" + root_}, ".jpg", [&](TMediaSelector& s) {
        s.OkButton()->click();
        stayed = s.isVisible();
        s.reject();
    }));
    EXPECT_TRUE(stayed);
    ASSERT_EQ(answerer.Asked().size(), 1);
    EXPECT_EQ(answerer.Asked()[0].text, "You have not selected a file");
    EXPECT_EQ(selector.ChosenFile, "preset.jpg");
}

TEST_F(MediaSelectorTest, AFileClickedInEitherViewIsTheOneChosen)
{
    for (const bool details : {false, true}) {
        SCOPED_TRACE(details ? "details" : "icons");
        TMediaSelector selector;
        testsupport::MessageBoxAnswerer answerer;
        const bool ok = Run(selector, {"Media Root=" + root_}, ".jpg|.png", [&](TMediaSelector& s) {
            QAbstractItemView* view = details ? static_cast<QAbstractItemView*>(s.FileDetails())
                                              : static_cast<QAbstractItemView*>(s.FileIcons());
            s.SetView(details ? 3 : 0);
            QApplication::processEvents();
            QModelIndex file;
            for (int r = 0; r < view->model()->rowCount(); ++r)
                if (view->model()->index(r, 0).data().toString() == QLatin1String("b.PNG"))
                    file = view->model()->index(r, 0);
            ASSERT_TRUE(file.isValid());
            view->scrollTo(file);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(file).center());
            s.OkButton()->click();
            if (s.isVisible())
                s.reject();
        });
        EXPECT_TRUE(ok);
        EXPECT_EQ(selector.ChosenFile, "b.PNG");
        EXPECT_TRUE(answerer.Asked().isEmpty());
    }
}

TEST_F(MediaSelectorTest, SeveralRootsAndAMissingRootFolder)
{
    const QString other = platform::ExeFolder() + QStringLiteral("Other/");
    QDir().mkpath(other + "Deep");
    Touch(other + "Deep/o.jpg");
    TMediaSelector selector;
    QStringList tops, missingFiles;
    int missingChildren = -1;
    Run(selector, {"Media=" + root_, "Other=" + other, "Gone=" + platform::ExeFolder() + "Gone/"}, ".jpg",
        [&](TMediaSelector& s) {
            for (int i = 0; i < s.FolderTree()->topLevelItemCount(); ++i)
                tops << s.FolderTree()->topLevelItem(i)->text(0);
            s.FolderTree()->setCurrentItem(s.FindNode("Gone"));
            missingChildren = s.FolderTree()->currentItem()->childCount();
            missingFiles = s.ListedFiles();
            s.FolderTree()->setCurrentItem(s.FindNode("Other\\Deep"));
            s.SelectFiles({"o.jpg"});
            s.OkButton()->click();
        });
    EXPECT_EQ(tops, (QStringList{"Gone", "Media", "Other"})) << "the tree sorts its nodes";
    EXPECT_EQ(missingChildren, 0);
    EXPECT_TRUE(missingFiles.isEmpty());
    EXPECT_EQ(selector.ChosenFile, "Deep\\o.jpg");
}

TEST_F(MediaSelectorTest, RootsInTheirStoredFormAreFound)
{
    // Project folders are stored as the project editor writes them: with a trailing "\\", or in
    // "\\" form throughout, in another letter case than on disk.
    QString backslashed = root_;
    backslashed.replace(u'/', u'\\');
    const QString forms[] = {root_.chopped(1) + u'\\', backslashed, root_.chopped(1).toUpper() + u'\\'};
    testsupport::MessageBoxAnswerer answerer;  // a root that lists nothing must not hang the test
    for (const QString& form : forms) {
        TMediaSelector selector;
        QStringList inRoot, inSub;
        int children = -1;
        Run(selector, {"Media Root=" + form}, ".jpg|.png", [&](TMediaSelector& s) {
            s.FolderTree()->setCurrentItem(s.FindNode("Media Root"));
            inRoot = s.ListedFiles();
            children = s.FolderTree()->topLevelItem(0)->childCount();
            s.FolderTree()->setCurrentItem(s.FindNode("Media Root\\Logos\\2009"));
            inSub = s.ListedFiles();
            s.SelectFiles({"a.jpg"});
            s.OkButton()->click();
            if (s.isVisible())
                s.reject();
        });
        EXPECT_EQ(inRoot, (QStringList{"a.jpg", "b.PNG"})) << form.toStdString();
        EXPECT_EQ(children, 2) << form.toStdString();
        EXPECT_EQ(inSub, QStringList{"a.jpg"}) << form.toStdString();
        EXPECT_EQ(selector.ChosenFile, "Logos\\2009\\a.jpg") << form.toStdString();
    }
    EXPECT_TRUE(answerer.Asked().isEmpty());
}

TEST_F(MediaSelectorTest, AReplacingImportKeepsTheOldFileWhenTheCopyFails)
{
    const QString source = platform::ExeFolder() + QStringLiteral("incoming/");
    QDir().mkpath(source);
    const QByteArray picture(256 * 1024, 'p');
    Touch(source + "a.jpg", picture);
    const struct {
        const char* source;
        bool fullDisk;
        bool replaced;
    } cases[] = {
        // The file went between picking and copying (a stick pulled out).
        {"gone/a.jpg", false, false},
        // The disk fills up half-way through the copy.
        {"a.jpg", true, false},
        {"a.jpg", false, true},
    };
    for (const auto& c : cases) {
        Touch(root_ + "a.jpg", "old picture");
        testsupport::MessageBoxAnswerer answerer({platform::IDYES});
        TMediaSelector selector;
        bool imported = !c.replaced;
        QStringList listed;
        Run(selector, {"Media Root=" + root_}, ".jpg", [&](TMediaSelector& s) {
            {
                // No file of this process may grow past 64 KiB meanwhile.
                std::optional<testsupport::FileSizeLimit> limit;
                if (c.fullDisk)
                    limit.emplace(64 * 1024);
                imported = s.ImportFiles({source + QString::fromUtf8(c.source)});
            }
            listed = s.ListedFiles();
            s.reject();
        });
        EXPECT_EQ(imported, c.replaced) << c.source << c.fullDisk;
        ASSERT_GE(answerer.Asked().size(), 1u) << c.source << c.fullDisk;
        EXPECT_TRUE(answerer.Asked()[0].text.contains("already holds a different file named \"a.jpg\""))
            << answerer.Asked()[0].text.toStdString();
        QFile kept(root_ + "a.jpg");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << c.source << c.fullDisk;
        EXPECT_EQ(kept.readAll(), c.replaced ? picture : QByteArray("old picture")) << c.source << c.fullDisk;
        EXPECT_EQ(listed, QStringList{"a.jpg"});
        EXPECT_EQ(QDir(root_).entryList({"a.jpg*"}, QDir::Files | QDir::Hidden), QStringList{"a.jpg"})
            << "nothing is left beside it";
    }
    // The same bytes already in the folder: imported, without a question.
    Touch(root_ + "a.jpg", picture);
    testsupport::MessageBoxAnswerer answerer;
    TMediaSelector selector;
    bool imported = false;
    Run(selector, {"Media Root=" + root_}, ".jpg", [&](TMediaSelector& s) {
        imported = s.ImportFiles({source + "a.jpg"});
        s.reject();
    });
    EXPECT_TRUE(imported);
    EXPECT_TRUE(answerer.Asked().isEmpty());
}

TEST_F(MediaSelectorTest, TheLastFolderReopensWhileItExists)
{
    {
        TMediaSelector first;
        Run(first, {"Media Root=" + root_}, ".jpg", [](TMediaSelector& s) {
            s.FolderTree()->setCurrentItem(s.FindNode("Media Root\\Logos\\2009"));
            s.reject();
        });
    }
    QString shown;
    {
        TMediaSelector second;
        Run(second, {"Media Root=" + root_}, ".jpg", [&](TMediaSelector& s) {
            shown = s.RelativeFolder;
            s.reject();
        });
    }
    EXPECT_EQ(shown, "Logos\\2009");
    QDir(root_ + "Logos/2009").removeRecursively();
    TMediaSelector third;
    Run(third, {"Media Root=" + root_}, ".jpg", [&](TMediaSelector& s) {
        shown = s.RelativeFolder;
        s.reject();
    });
    EXPECT_EQ(shown, "") << "a folder that went leaves the first root shown";
}

TEST_F(MediaSelectorTest, CtrlASelectsAllOnlyWithMultiSelect)
{
    for (const bool multi : {false, true}) {
        TMediaSelector selector;
        int selected = -1;
        Run(
            selector, {"Media Root=" + root_}, "", [&](TMediaSelector& s) {
                QTest::keyClick(&s, Qt::Key_A, Qt::ControlModifier);
                selected = int(s.SelectedNames().size());
                s.reject();
            },
            multi);
        EXPECT_EQ(selected, multi ? 3 : 0) << multi;
    }
}

TEST_F(MediaSelectorTest, AWindowOnAMonitorThatIsGoneIsCentredAgain)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        int x, y;
        bool kept;
    } cases[] = {{20, 30, true}, {-4000, 30, false}, {20, screen.bottom() + 500, false}};
    for (const auto& c : cases) {
        {
            platform::IniFile ini(EditorIniFileName());
            ini.WriteInteger("defaults", "medx", c.x);
            ini.WriteInteger("defaults", "medy", c.y);
        }
        TMediaSelector selector;
        QPoint at;
        Run(selector, {"Media Root=" + root_}, "", [&](TMediaSelector& s) {
            at = s.geometry().topLeft();
            s.reject();
        });
        const QPoint expected = c.kept ? QPoint(c.x, c.y) : QPoint(screen.x() + screen.width() / 4, screen.y() + screen.height() / 4);
        EXPECT_EQ(at, expected) << c.x << "," << c.y;
    }
}

// Opened for the first time (no size stored), the dialog gives most of its room to the files: the
// folder tree takes about a third of what lies between the header and the buttons, and the
// default thumbnails show at least two rows.
TEST_F(MediaSelectorTest, AtItsFirstSizeTheFileListHasMostOfTheRoom)
{
    TMediaSelector selector;
    int tree = 0, list = 0, rows = 0;
    Run(selector, {"Media Root=" + root_}, "", [&](TMediaSelector& s) {
        QApplication::processEvents();
        tree = s.FolderTree()->height();
        list = s.FileIcons()->height();
        rows = s.FileIcons()->viewport()->height() / std::max(1, s.FileIcons()->gridSize().height());
        testsupport::SaveScreenshot(&s, QStringLiteral("editor_media_selector_first_size"));
        s.reject();
    });
    EXPECT_EQ(selector.ViewIndex, 5);
    EXPECT_GE(list, 2 * tree - 4) << "tree " << tree << ", list " << list;
    EXPECT_GE(rows, 2);
}

TEST_F(MediaSelectorTest, NewFoldersTakeOnlyPlainNames)
{
    testsupport::MessageBoxAnswerer answerer;
    TMediaSelector selector;
    QStringList made;
    Run(selector, {"Media Root=" + root_}, "", [&](TMediaSelector& s) {
        for (const char* name : {"Fresh", "../Escape", "a/b", "a\\b", "..", "", "tab\there"}) {
            s.FolderTree()->setCurrentItem(s.FindNode("Media Root"));
            if (s.NewFolder(QString::fromUtf8(name)))
                made << name;
        }
        EXPECT_EQ(s.RelativeFolder, "");
        s.reject();
    });
    EXPECT_EQ(made, QStringList{"Fresh"});
    EXPECT_TRUE(QFileInfo(root_ + "Fresh").isDir());
    EXPECT_FALSE(QFileInfo(platform::ExeFolder() + "Escape").exists());
    EXPECT_EQ(answerer.Asked().size(), 6);
}

TEST_F(MediaSelectorTest, PreviewFitsTallPicturesAboveTheButtons)
{
    const struct {
        QSize picture;
        bool tall;
    } cases[] = {{QSize(400, 1600), true}, {QSize(400, 100), false}};
    for (const auto& c : cases) {
        QImage image(c.picture, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(root_ + "p.png"));
        TMediaSelector selector;
        QRect inner;
        int buttonTop = 0;
        bool playEnabled = true;
        Run(selector, {"Media Root=" + root_}, ".png", [&](TMediaSelector& s) {
            s.SelectFiles({"p.png"});
            s.TogglePreview();
            inner = s.PreviewPanel()->geometry();
            buttonTop = s.PlayButton()->y();
            playEnabled = s.PlayButton()->isEnabled();
            testsupport::SaveScreenshot(&s, QStringLiteral("editor_media_selector_preview"));
            s.reject();
        });
        const int limit = buttonTop - 20;
        const int outerWidth = TMediaSelector::kPreviewGrowth - 11;
        if (c.tall) {
            EXPECT_EQ(inner.height(), limit + 10);
            EXPECT_EQ(inner.top(), 5);
            EXPECT_EQ(inner.width(), int(double(outerWidth - 10) / ((outerWidth - 10) * 4) * limit));
        } else {
            EXPECT_EQ(inner.width(), outerWidth - 10);
            EXPECT_EQ(inner.height(), (outerWidth - 10) / 4);
        }
        EXPECT_FALSE(playEnabled) << "pictures do not play";
        EXPECT_FALSE(selector.PreviewOn) << "closing closes the preview";
    }

    // A web page plays (nothing to show, but its buttons stay enabled).
    Touch(root_ + "page.htm");
    TMediaSelector selector;
    bool playEnabled = false;
    Run(selector, {"Media Root=" + root_}, ".htm", [&](TMediaSelector& s) {
        s.SelectFiles({"page.htm"});
        s.TogglePreview();
        playEnabled = s.PlayButton()->isEnabled();
        s.reject();
    });
    EXPECT_TRUE(playEnabled);
    EXPECT_EQ(selector.PreviewKind, 7);
}

// Play, Pause and Stop stand side by side along the bottom of the preview area before anything
// is previewed and whenever the dialog is resized, with the preview fitted above them.
TEST_F(MediaSelectorTest, PlayPauseAndStopSitUnderThePreviewAtEverySize)
{
    QImage image(QSize(400, 1600), QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(root_ + "p.png"));
    TMediaSelector selector;
    Run(selector, {"Media Root=" + root_}, ".png", [&](TMediaSelector& s) {
        QPushButton* buttons[3] = {};
        for (QPushButton* b : s.PreviewArea()->findChildren<QPushButton*>()) {
            const int at = QStringList{"Play", "Pause", "Stop"}.indexOf(b->text());
            if (at >= 0)
                buttons[at] = b;
        }
        ASSERT_TRUE(buttons[0] && buttons[1] && buttons[2]);
        auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            const QRect area = s.PreviewArea()->rect();
            EXPECT_EQ(buttons[0]->y(), area.height() - 32);
            for (int i = 0; i < 3; ++i) {
                EXPECT_TRUE(area.contains(buttons[i]->geometry())) << i;
                EXPECT_EQ(buttons[i]->y(), buttons[0]->y()) << i;
                if (i > 0) {
                    EXPECT_GT(buttons[i]->x(), buttons[i - 1]->geometry().right()) << i;
                }
            }
        };
        s.TogglePreview();
        QApplication::processEvents();
        check("before anything is previewed");
        EXPECT_FALSE(s.PreviewPanel()->isVisible()) << "no empty frame before a file is previewed";
        s.SelectFiles({"p.png"});
        QApplication::processEvents();
        check("previewing");
        for (const int grow : {-200, 300}) {
            s.resize(s.width(), s.height() + grow);
            // The preview is built again for the new size once the resize has settled.
            EXPECT_TRUE(testsupport::WaitUnderLoad(
                [&] { return s.PreviewPanel()->geometry().bottom() < buttons[0]->y() &&
                             s.PreviewPanel()->height() == buttons[0]->y() - 10; },
                5000))
                << grow;
            check(grow < 0 ? "made smaller" : "made larger");
        }
        testsupport::SaveScreenshot(&s, QStringLiteral("editor_media_selector_buttons"));
        s.reject();
    });
}

TEST_F(MediaSelectorTest, VideoPreviewsTakeTheVideosAspectOrFourToThree)
{
    testsupport::TestMediaSpec spec;
    spec.kind = testsupport::TestMediaKind::QuickTime;
    spec.seconds = 2;
    spec.width = 160;
    spec.height = 80;
    spec.sound = false;
    ASSERT_FALSE(testsupport::MakeTestMedia(root_, QStringLiteral("clip.mov"), spec).isEmpty());
    Touch(root_ + "nosize.flv", "not a video");
    const int innerWidth = TMediaSelector::kPreviewGrowth - 11 - 10;
    const struct {
        const char* file;
        int height;
    } cases[] = {{"clip.mov", innerWidth / 2}, {"nosize.flv", int(innerWidth * 0.75)}};
    for (const auto& c : cases) {
        TMediaSelector selector;
        QSize inner;
        bool playing = false, playEnabled = false;
        Run(selector, {"Media Root=" + root_}, ".mov|.flv", [&](TMediaSelector& s) {
            s.SelectFiles({QString::fromUtf8(c.file)});
            s.TogglePreview();
            inner = s.PreviewPanel()->size();
            playing = s.PreviewPlaying;
            playEnabled = s.PlayButton()->isEnabled();
            s.reject();
        });
        EXPECT_EQ(inner, QSize(innerWidth, c.height)) << c.file;
        EXPECT_TRUE(playing) << c.file;
        EXPECT_TRUE(playEnabled) << c.file;
    }
}

TEST_F(MediaSelectorTest, FlashPreviewsPlayTheMovieShownWholeAtTheRootsAspect)
{
    // A 4:3 stage whose root (the red block) is 2:1.
    testsupport::SwfWriter movie(QSize(320, 240), 25);
    movie.Background(Qt::green).RectangleShape(1, QSize(200, 100), Qt::red).Place(1, 1, QPoint(0, 0)).ShowFrame();
    ASSERT_TRUE(movie.Save(root_ + "movie.swf"));
    const int innerWidth = TMediaSelector::kPreviewGrowth - 11 - 10;
    TMediaSelector selector;
    QSize before, after;
    bool made = false, ready = false, drawn = false, playEnabled = false, playing = false, stoppedPlaying = true;
    int scaleMode = -1;
    Run(selector, {"Media Root=" + root_}, ".swf", [&](TMediaSelector& s) {
        s.SelectFiles({"movie.swf"});
        s.TogglePreview();
        // The preview is made anew whenever its area changes size: always ask for the current one.
        made = s.PreviewFlash() != nullptr;
        if (!made) {
            s.reject();
            return;
        }
        before = s.PreviewPanel()->size();
        scaleMode = s.PreviewFlash()->ScaleMode;
        playEnabled = s.PlayButton()->isEnabled();
        playing = s.PreviewFlash()->Playing() && s.PreviewPlaying;
        // Starting the movie player takes long on a loaded machine.
        ready = testsupport::WaitUntil(
            [&] { return s.PreviewFlash() && s.PreviewFlash()->IsReady() && s.PreviewPanel()->height() != before.height(); },
            90000);
        after = s.PreviewPanel()->size();
        if (!ready) {
            s.reject();
            return;
        }
        // Once its first frame is drawn, the selector is kept as a picture to look at.
        drawn = testsupport::WaitUntil(
            [&] {
                vln::flash::TShockwaveFlash* flash = s.PreviewFlash();
                if (!flash)
                    return false;
                const QColor centre = flash->Grab().pixel(flash->width() / 2, flash->height() / 2);
                return centre.green() > 200 && centre.red() < 60 && centre.blue() < 60;
            },
            20000);
        testsupport::SaveScreenshot(&s, QStringLiteral("editor_media_selector_flash_preview"));
        s.StopPreview();
        stoppedPlaying = s.PreviewFlash() && s.PreviewFlash()->Playing();
        s.reject();
    });
    ASSERT_TRUE(made);
    EXPECT_EQ(scaleMode, 0) << "shown whole";
    EXPECT_TRUE(playEnabled);
    EXPECT_TRUE(playing);
    EXPECT_FALSE(stoppedPlaying);
    // First the stage's aspect, then, once the movie runs, its root's.
    EXPECT_EQ(before, QSize(innerWidth, innerWidth * 3 / 4));
    EXPECT_TRUE(ready);
    EXPECT_EQ(after, QSize(innerWidth, innerWidth / 2));
    EXPECT_TRUE(drawn) << "the stage's green shows in the middle";
}

TEST_F(MediaSelectorTest, ThumbnailsComeFromTheCacheAndMissingOnesShareTheDefault)
{
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    ASSERT_TRUE(wide.save(root_ + "wide.png"));
    Touch(root_ + "x.xyz");
    Touch(root_ + "y.xyz");
    TMediaSelector selector;
    QStringList keys;
    QImage shown;
    QList<QImage> pictures;
    Run(selector, {"Media Root=" + root_}, ".png|.xyz", [&](TMediaSelector& s) {
        s.SetView(3);
        s.SetView(5);
        WaitForThumbnails(s);
        keys = s.ThumbnailKeys;
        for (int r = 0; r < s.Files()->rowCount(); ++r) {
            const QImage icon = s.Files()->item(r)->icon().pixmap(64, 64).toImage();
            if (s.Files()->item(r)->text() == "wide.png")
                shown = icon;
            else
                pictures << icon;
        }
        testsupport::SaveScreenshot(&s, QStringLiteral("editor_media_selector"));
        s.reject();
    });
    // b.PNG is no picture, the ".xyz" files no media: all three get the one default thumbnail.
    EXPECT_EQ(keys, (QStringList{"---FileNotFound---", "wide.png"}));
    ASSERT_EQ(pictures.size(), 3);
    EXPECT_TRUE(pictures[0] == pictures[1] && pictures[1] == pictures[2]);
    EXPECT_EQ(pictures[0].pixelColor(63, 63), QColor(Qt::white));
    ASSERT_FALSE(shown.isNull());
    const QColor middle = shown.pixelColor(32, 32);
    EXPECT_TRUE(middle.blue() > 230 && middle.red() < 30 && middle.green() < 30) << middle.name().toStdString();
    EXPECT_EQ(shown.pixelColor(32, 8), QColor(Qt::white)) << "a wide picture sits in the middle";
}

// A media folder stored relative, as the demo's ("Media\\" in the program folder): the selector
// started elsewhere lists it, shows its thumbnails and imports into it.
TEST_F(MediaSelectorTest, AFolderStoredRelativeIsTheProgramFoldersForListsThumbnailsAndImports)
{
    testsupport::tElsewhereFolder elsewhere;
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    ASSERT_TRUE(wide.save(root_ + "wide.png"));
    const QString source = testsupport::MakeTempFolder(QStringLiteral("incoming")) + u'/';
    Touch(source + "new.png");
    CurrentMediaFolder = QStringLiteral("media\\");
    TMediaSelector selector;
    QStringList listed, keys;
    QColor thumbnail;
    bool imported = false;
    Run(selector, {"Media Root=media\\"}, ".png", [&](TMediaSelector& s) {
        s.SetView(5);
        WaitForThumbnails(s);
        listed = s.ListedFiles();
        keys = s.ThumbnailKeys;
        for (int r = 0; r < s.Files()->rowCount(); ++r)
            if (s.Files()->item(r)->text() == "wide.png")
                thumbnail = s.Files()->item(r)->icon().pixmap(64, 64).toImage().pixelColor(32, 32);
        imported = s.ImportFiles({source + "new.png"});
        s.reject();
    });
    EXPECT_EQ(listed, (QStringList{"b.PNG", "wide.png"}));
    EXPECT_TRUE(keys.contains("wide.png")) << keys.join(u' ').toStdString();
    EXPECT_TRUE(thumbnail.blue() > 230 && thumbnail.red() < 30) << thumbnail.name().toStdString();
    EXPECT_TRUE(imported);
    EXPECT_TRUE(QFileInfo::exists(root_ + "new.png"));
    EXPECT_TRUE(elsewhere.Entries().isEmpty()) << elsewhere.Entries().join(u' ').toStdString();
}

TEST_F(MediaSelectorTest, AMoviesThumbnailShowsItsFirstFrameAndABrokenMovieTheDefault)
{
    const QColor stageColour(0, 128, 0), squareColour(230, 20, 20);
    testsupport::SwfWriter movie(QSize(200, 100), 25);
    movie.Background(stageColour).RectangleShape(1, QSize(100, 100), squareColour).Place(1, 1, QPoint(100, 0)).ShowFrame();
    ASSERT_TRUE(movie.Save(root_ + "movie.swf"));
    Touch(root_ + "broken.swf", "FWS\x08 not a movie");
    // The program's own movie maker, with a bound for starting the player on a loaded machine.
    tMediaCache::SetDefaultFlashSnapshotter([](const QString& file, int, int& seconds) {
        return SnapshotFlashMovie(file, 90000, seconds);
    });
    TMediaSelector selector;
    QImage shown, broken;
    Run(selector, {"Media Root=" + root_}, ".swf", [&](TMediaSelector& s) {
        s.SetView(6);
        WhenThumbnailsMade(s, [&] {
            for (int r = 0; r < s.Files()->rowCount(); ++r) {
                const QImage icon = s.Files()->item(r)->icon().pixmap(96, 96).toImage();
                (s.Files()->item(r)->text() == "movie.swf" ? shown : broken) = icon;
            }
            testsupport::SaveScreenshot(&s, QStringLiteral("editor_media_selector_flash_thumbnail"));
            s.reject();
        }, 120000);
    });
    tMediaCache::SetDefaultFlashSnapshotter({});
    ASSERT_FALSE(shown.isNull());
    // The root (the square, 100 x 100) fills the thumbnail: the stage's colour on the left, the
    // square's on the right.
    for (int y : {10, 48, 85}) {
        EXPECT_TRUE(testsupport::CloseColour(shown.pixelColor(20, y), stageColour)) << shown.pixelColor(20, y).name().toStdString();
        EXPECT_TRUE(testsupport::CloseColour(shown.pixelColor(75, y), squareColour)) << shown.pixelColor(75, y).name().toStdString();
    }
    EXPECT_EQ(broken, DefaultThumbnail(96).convertToFormat(broken.format()));
}

// Makers handle events while they wait: the user may list another folder or pick another view
// before a snapshot is done. The thumbnails then go to the list and the view shown by then.
TEST_F(MediaSelectorTest, ThumbnailsSurviveTheListChangingWhileASnapshotIsMade)
{
    QDir().mkpath(root_ + "Pages");
    for (const char* name : {"a.htm", "b.htm", "Pages/c.htm", "Pages/d.htm"})
        Touch(root_ + name, "<html></html>");
    const QMap<QString, QColor> colours{
        {"a.htm", Qt::red}, {"b.htm", Qt::blue}, {"c.htm", Qt::green}, {"d.htm", Qt::yellow}};
    TMediaSelector selector;
    // What the maker does, once, while it makes the named page's snapshot.
    QString duringPage, during;
    tMediaCache::SetDefaultWebSnapshotter([&](const QString& file, QSize, int) {
        const QString name = QFileInfo(file).fileName();
        if (name == duringPage) {
            duringPage.clear();
            if (during == "folder")
                selector.FolderTree()->setCurrentItem(selector.FindNode("Media Root\\Pages"));
            else
                selector.SetView(6);
        }
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(colours.value(name));
        return picture;
    });
    const auto centres = [](TMediaSelector& s, int side) {
        QMap<QString, QColor> seen;
        for (int r = 0; r < s.Files()->rowCount(); ++r)
            seen.insert(s.Files()->item(r)->text(),
                        s.Files()->item(r)->icon().pixmap(side, side).toImage().pixelColor(side / 2, side / 2));
        return seen;
    };
    QString folderShown;
    QMap<QString, QColor> afterFolder, afterView;
    // Another folder is listed while the first page's snapshot is made, as the dialog opens in
    // a thumbnail view.
    duringPage = "a.htm";
    during = "folder";
    Run(selector, {"Media Root=" + root_}, ".htm", [&](TMediaSelector& s) {
        WaitForThumbnails(s);
        folderShown = s.CurrentFolder;
        afterFolder = centres(s, 64);
        // Back in the root, another view is picked while the second page's snapshot is made.
        s.SetView(3);
        s.FolderTree()->setCurrentItem(s.FindNode("Media Root"));
        duringPage = "b.htm";
        during = "view";
        s.SetView(4);
        WaitForThumbnails(s);
        afterView = centres(s, 96);
        s.reject();
    });
    tMediaCache::SetDefaultWebSnapshotter({});
    EXPECT_EQ(folderShown, root_ + "Pages/");
    EXPECT_EQ(selector.ViewIndex, 6);
    const auto expectColours = [&](const QMap<QString, QColor>& seen, const QStringList& names) {
        ASSERT_EQ(seen.keys(), names);
        for (const QString& name : names)
            EXPECT_TRUE(testsupport::CloseColour(seen[name], colours[name]))
                << name.toStdString() << " " << seen[name].name().toStdString();
    };
    expectColours(afterFolder, {"c.htm", "d.htm"});
    expectColours(afterView, {"a.htm", "b.htm"});
}

// A web page's or a movie's thumbnail takes seconds (the first one starts the web engine): the
// dialog is on screen, listing its files, before any is made, and each comes in when made.
TEST_F(MediaSelectorTest, TheDialogOpensBeforeSlowThumbnailsAreMade)
{
    for (const char* name : {"one.htm", "two.htm"})
        Touch(root_ + name, "<html></html>");
    TMediaSelector selector;
    QStringList shownWhileMade;
    tMediaCache::SetDefaultWebSnapshotter([&](const QString& file, QSize, int) {
        shownWhileMade << QFileInfo(file).fileName() + (selector.isVisible() ? " shown" : " hidden");
        // A slow maker, answering events as the real one does while it waits.
        QElapsedTimer slow;
        slow.start();
        while (slow.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::magenta);
        return picture;
    });
    QStringList listed;
    bool pendingAtOpen = false;
    QImage before, after;
    const auto icon = [](TMediaSelector& s, const QString& name) {
        for (int r = 0; r < s.Files()->rowCount(); ++r)
            if (s.Files()->item(r)->text() == name)
                return s.Files()->item(r)->icon().pixmap(64, 64).toImage();
        return QImage();
    };
    Run(selector, {"Media Root=" + root_}, ".htm|.jpg", [&](TMediaSelector& s) {
        listed = s.ListedFiles();
        pendingAtOpen = s.ThumbnailsPending();
        before = icon(s, "two.htm");
        WhenThumbnailsMade(s, [&] {
            after = icon(s, "two.htm");
            s.reject();
        });
    });
    tMediaCache::SetDefaultWebSnapshotter({});
    EXPECT_EQ(selector.ViewIndex, 5) << "opened in the default view, medium thumbnails";
    EXPECT_EQ(listed, (QStringList{"a.jpg", "one.htm", "two.htm"}));
    EXPECT_TRUE(pendingAtOpen);
    EXPECT_EQ(shownWhileMade, (QStringList{"one.htm shown", "two.htm shown"}));
    EXPECT_EQ(before, DefaultThumbnail(64).convertToFormat(before.format())) << "the default picture meanwhile";
    ASSERT_FALSE(after.isNull());
    EXPECT_TRUE(testsupport::CloseColour(after.pixelColor(32, 32), Qt::magenta)) << after.pixelColor(32, 32).name().toStdString();
}

// A movie whose snapshot fails costs its whole wait: it is not tried again at every opening of the
// dialog, and when its back-off has passed it is tried after the other files' thumbnails, so it
// never holds them.
TEST_F(MediaSelectorTest, AFailedMovieIsTriedAgainOnlyAfterItsBackOffAndAfterTheOthers)
{
    for (const char* name : {"broken.swf", "page.htm"})
        Touch(root_ + name, "<html></html>");
    QStringList made;
    const auto slowly = [] {
        QElapsedTimer slow;
        slow.start();
        while (slow.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    tMediaCache::SetDefaultFlashSnapshotter([&](const QString& file, int, int&) {
        made << QFileInfo(file).fileName();
        slowly();
        return QImage();  // the movie never drew
    });
    tMediaCache::SetDefaultWebSnapshotter([&](const QString& file, QSize, int) {
        made << QFileInfo(file).fileName();
        slowly();
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::magenta);
        return picture;
    });
    const auto restore = qScopeGuard([] {
        tMediaCache::SetDefaultFlashSnapshotter({});
        tMediaCache::SetDefaultWebSnapshotter({});
        tMediaCache::SetFirstRetryDelay(0);
    });
    const auto open = [&] {
        made.clear();
        TMediaSelector selector;
        QImage broken;
        Run(selector, {"Media Root=" + root_}, ".htm|.swf", [&](TMediaSelector& s) {
            s.SetView(5);
            WhenThumbnailsMade(s, [&] {
                for (int r = 0; r < s.Files()->rowCount(); ++r)
                    if (s.Files()->item(r)->text() == "broken.swf")
                        broken = s.Files()->item(r)->icon().pixmap(64, 64).toImage();
                s.reject();
            });
        });
        EXPECT_EQ(broken, DefaultThumbnail(64).convertToFormat(broken.format())) << "the failed movie shows the default";
        return made;
    };
    EXPECT_EQ(open(), (QStringList{"broken.swf", "page.htm"})) << "first opening: each slow file once, in list order";
    EXPECT_EQ(open(), QStringList()) << "opened again at once: the page is current, the movie waits for its back-off";
    // Once the back-off has passed, a new page listed after the movie is made before the retry.
    tMediaCache::SetFirstRetryDelay(1);
    QThread::msleep(20);
    Touch(root_ + "page2.htm", "<html></html>");
    EXPECT_EQ(open(), (QStringList{"page2.htm", "broken.swf"}));
}

TEST_F(MediaSelectorTest, ThumbnailScalingKeepsTheAspect)
{
    const struct {
        QSize picture;
        int side;
        QRect expected;
    } cases[] = {
        {QSize(200, 100), 64, QRect(0, 16, 64, 32)},
        {QSize(100, 200), 64, QRect(16, 0, 32, 64)},
        {QSize(50, 50), 32, QRect(0, 0, 32, 32)},
    };
    for (const auto& c : cases) {
        QImage picture(c.picture, QImage::Format_RGB32);
        picture.fill(Qt::black);
        const QImage thumb = ScaleThumbnail(picture, c.side);
        ASSERT_EQ(thumb.size(), QSize(c.side, c.side));
        QRect dark;
        for (int y = 0; y < c.side; ++y)
            for (int x = 0; x < c.side; ++x)
                if (qGray(thumb.pixel(x, y)) < 64)
                    dark |= QRect(x, y, 1, 1);
        EXPECT_EQ(dark, c.expected) << c.picture.width() << "x" << c.picture.height();
    }
    EXPECT_EQ(DefaultThumbnail(96).pixelColor(95, 95), QColor(Qt::white)) << "the 64 pixel picture stays top-left";
}

}  // namespace
