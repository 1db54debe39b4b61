// The page list editor with the openers the program installs: "Edit..." runs the real page
// designer on the chosen page, with the hover information and the plug-in callbacks wired, and
// the page is saved with the designer's change.
#include "editor/app/DesignerOpeners.h"
#include "editor/app/EditorMain.h"

#include "core/controls/dialogs/VistaAltFixUnit.h"
#include "core/controls/dialogs/frmMenuDialog.h"
#include "core/controls/forms/VorlaneButton.h"
#include "core/controls/items/TransparentLabel.h"
#include "core/model/items/DisplayItem.h"
#include "core/plugins/PluginParams.h"
#include "core/plugins/VorlaneMediaType.h"
#include "editor/designer/DesignerPluginCallbacks.h"
#include "editor/designer/ProductEditor.h"
#include "editor/designer/dialogs/changemediaform.h"
#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/pagelist/PageListModel.h"
#include "editor/library/preview/EditorLog.h"
#include "editor/library/pagelist/VorlanePageListing.h"
#include "editor/library/select/MediaSelector.h"
#include "editor/pages/ProdListEditor.h"
#include "editor/pages/testdata/PagesDatabase.h"
#include "platform/gui/MessageBox.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestPlugins.h"
#include "testsupport/env/WaitUntil.h"

#include <QAbstractItemView>
#include <QTest>
#include <QStyle>
#include <QImage>
#include <QApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

class DesignerOpenersTest : public PagesDatabaseTest {
protected:
    void SetUp() override
    {
        PagesDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        EditorSettings() = tEditorSettings();
        project = AddProjectWithPages(QStringLiteral("Lobby"), {"Menu"});
        ASSERT_NE(project, nullptr);
        project->media = testsupport::MakeTempFolder(QStringLiteral("lobbymedia")) + QStringLiteral("/");
        ASSERT_TRUE(project->Save());
        tVorlaneProduct page(session.get());
        ASSERT_TRUE(page.Load(StoredRow()));
        auto item = std::make_unique<tDisplayItem>();
        item->SetItemType(itText);
        item->SetText(QStringLiteral("Soup of the day"));
        item->x = item->y = 100;
        item->w = item->h = 100;
        item->name = QStringLiteral("Soup");
        page.AddItem(std::move(item));
        // A plug-in that asks a feed query each time it plays.
        ASSERT_TRUE(plugin.Ok());
        auto live = std::make_unique<tDisplayItem>();
        live->SetItemType(itMedia);
        live->SetMediaFileName(plugin.FileName());
        live->SetPluginParams(EncodePluginParams("SEND:rss|v=TOTAL"));
        live->x = 400;
        live->y = 100;
        live->w = live->h = 100;
        live->name = QStringLiteral("Ticker");
        page.AddItem(std::move(live));
        ASSERT_TRUE(page.Save());
        SetUpArdentor();
    }
    void TearDown() override
    {
        SetPageDesignerOpener(nullptr);
        SetChangeMediaOpener(nullptr);
        platform::SetMessageBoxPresenter({});
        platform::SetMessageBoxWitness({});
        PagesDatabaseTest::TearDown();
    }
    int StoredRow() { return Column(QStringLiteral("select id from products where bar=\"Menu\"")).value(0).toInt(); }

    testsupport::TestPlugin plugin{QStringLiteral("Full")};
    tVorlaneProject* project = nullptr;
};

// The editor's message boxes take the task-dialog form once the program is set up.
TEST(ArdentorSetUp, MessageBoxesTakeTheTaskDialogForm)
{
    SetUpArdentor();
    QString instruction;
    bool questionIcon = false;
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            auto* box = qobject_cast<TTaskDialog*>(modal);
            ASSERT_NE(box, nullptr);
            instruction = box->MainInstruction->text();
            // A question shows the style's question icon.
            questionIcon = box->Icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32) ==
                           box->style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
            box->Buttons.last()->click();
        },
        5000, "TTaskDialog");
    EXPECT_EQ(platform::MessageBox(nullptr, QStringLiteral("Are you sure you want to remove this helper?"),
                                   QStringLiteral("Remove Helper"), platform::MB_OKCANCEL | platform::MB_ICONQUESTION),
              platform::IDCANCEL);
    EXPECT_EQ(instruction, QStringLiteral("Remove Helper"));
    EXPECT_TRUE(questionIcon);
    SetPageDesignerOpener(nullptr);
    SetChangeMediaOpener(nullptr);
    platform::SetMessageBoxPresenter({});
}

// The editor's log (which the README points to) notes its start and the text of every message box,
// one a person answers as well as one answered for it.
TEST(ArdentorSetUp, TheLogNotesTheStartAndEveryMessageBox)
{
    QFile::remove(EditorLogFile());
    SetUpArdentor();
    EXPECT_TRUE(EditorLogFile().endsWith(QStringLiteral("logs/Ardentor.log"))) << EditorLogFile().toStdString();
    testsupport::WhenModalOpens([](QWidget* modal) { modal->close(); }, 5000, "TTaskDialog");
    platform::MessageBox(nullptr, QStringLiteral("Error saving project to database"), QStringLiteral("Error"),
                         platform::MB_OK | platform::MB_ICONWARNING);
    {
        testsupport::MessageBoxAnswerer answers({platform::IDNO});
        platform::MessageBox(nullptr, QStringLiteral("Some of your pages have missing thumbnails.\r\nWould you like them to be generated now?"),
                             QStringLiteral("Thumbnails Missing"), platform::MB_YESNO | platform::MB_ICONQUESTION);
    }
    // The branded box (a refused login) is drawn by the program itself, not by the message box.
    testsupport::WhenModalOpens(
        [](QWidget* modal) {
            auto* box = qobject_cast<TfrmQuestionDialog*>(modal);
            ASSERT_NE(box, nullptr);
            QTest::mouseClick(box->Button(1), Qt::LeftButton, {}, box->Button(1)->rect().center());
        },
        5000, "TfrmQuestionDialog");
    ShowMessageDialog(QStringLiteral("Login Error"), QStringLiteral("The username or password is incorrect.  Please try again."),
                      QStringLiteral("OK"));
    SetPageDesignerOpener(nullptr);
    SetChangeMediaOpener(nullptr);
    platform::SetMessageBoxPresenter({});
    platform::SetMessageBoxWitness({});
    QFile log(EditorLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Ardentor started"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Message box \"Error\": Error saving project to database"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Message box \"Login Error\": The username or password is incorrect.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Message box \"Thumbnails Missing\": Some of your pages have missing thumbnails.  "
                                             "Would you like them to be generated now?")))
        << text.toStdString();
}

// The overlay's strip naming an item, shown on the surface.
bool StripShows(QWidget* surface, const QString& text)
{
    for (auto* label : surface->findChildren<tTransparentOverlayLabel*>())
        if (label->isVisibleTo(surface) && label->Text() == text)
            return true;
    return false;
}

TEST_F(DesignerOpenersTest, EditOpensTheRealDesignerWithItsOverlayAndCallbacksAndSavesItsChange)
{
    TProdListEditor editor;
    editor.User = user.get();
    editor.Session = session.get();
    editor.Project = project;
    editor.resize(1000, 600);
    editor.show();
    ASSERT_EQ(editor.Prods()->Pages()->Count(), 1);
    TVorlanePageList* list = editor.Prods();
    list->ListView()->selectionModel()->select(list->Model()->index(0, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);

    bool driven = false, stripEarly = true, stripLater = false, hostIsDesigner = false, callbacksWired = false;
    QStringList rssAnswers;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        TProductEditor* designer = CurrentProductEditor();
        // Only once no chooser of a loading plug-in is open and the surface holds the plug-in.
        if (driven || !designer || !designer->isVisible() || QApplication::activeModalWidget() ||
            !designer->Page || designer->Page->ItemCount() < 2 || !designer->Page->GetItem(1)->control)
            return;
        driven = true;
        hostIsDesigner = CurrentDesigner() == designer && designer->DesignedPage() == designer->Page &&
                         designer->Page && designer->Page->ItemCount() == 2;
        callbacksWired = TProductEditor::PluginCommandAnsi == &DesignerPluginCommandAnsi &&
                         TProductEditor::PluginCommandWide == &DesignerPluginCommand;
        // The pointer comes to rest on the item: its name shows only after the delay.
        designer->FormMouseMove(Qt::NoButton, Qt::NoModifier, QPoint(150, 150));
        stripEarly = StripShows(designer->SurfaceWidget(), QStringLiteral("Soup"));
        stripLater = testsupport::WaitUnderLoad(
            [&] { return StripShows(designer->SurfaceWidget(), QStringLiteral("Soup")); }, 3000);
        // The plug-in's "RSS" command comes back through the designer's callbacks as its variable;
        // this designer has no feed cache to read, so the answer is empty.
        if (auto* host = dynamic_cast<tVorlaneMediaFile*>(designer->Page->GetItem(1)->control.get())) {
            // A threaded load may still be under way: its handle names the answers.
            testsupport::WaitUnderLoad([&] { return host->MediaHandle() != 0; }, 2000);
            plugin.ClearCalls();
            host->Play();
            const QString prefix = QStringLiteral("VlnSetVariableW ") + QString::number(host->MediaHandle()) + u' ';
            const auto answers = [&] {
                QStringList found;
                for (const QString& line : plugin.Calls())
                    if (line.startsWith(prefix))
                        found << line.mid(prefix.size());
                return found;
            };
            // The plug-in may answer on its own thread.
            testsupport::WaitUnderLoad([&] { return !answers().isEmpty(); }, 3000);
            rssAnswers = answers();
        }
        designer->SelectAll(true);
        designer->DeleteClick();
        designer->ToolPanel()->OkSave->click();
    });
    driver.start(20);
    // The test plug-in asks for a medium each time it loads; the surface reloads it as items change.
    QTimer chooserCloser;
    QObject::connect(&chooserCloser, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* chooser = qobject_cast<TMediaSelector*>(w); chooser && chooser->isVisible())
                chooser->reject();
    });
    chooserCloser.start(50);
    testsupport::MessageBoxAnswerer answers({platform::IDOK});
    editor.btEditClick();
    driver.stop();

    ASSERT_TRUE(driven) << "the designer never showed";
    EXPECT_TRUE(hostIsDesigner);
    EXPECT_TRUE(callbacksWired);
    EXPECT_EQ(rssAnswers, QStringList{"v="});
    EXPECT_FALSE(stripEarly);
    EXPECT_TRUE(stripLater);
    EXPECT_EQ(CurrentDesigner(), nullptr);
    tVorlaneProduct saved(session.get());
    ASSERT_TRUE(saved.Load(StoredRow()));
    EXPECT_EQ(saved.ItemCount(), 0) << "the designer's deletion is saved";
}

// "Change Media" on a page just made from a layout offers the page's targets.
TEST_F(DesignerOpenersTest, ChangeMediaOfANewPageOffersItsTargets)
{
    tVorlaneProduct page(session.get());
    page.title = QStringLiteral("From a layout");
    page.project = project->id;
    tTargetingMasks masks = page.masks;
    bool shown = false, enabled = false;
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            auto* dialog = static_cast<TfrmChangeMedia*>(modal);
            shown = dialog->btnTargets()->isVisible();
            enabled = dialog->btnTargets()->isEnabled();
            dialog->reject();
        },
        10000, "TfrmChangeMedia");
    EXPECT_FALSE(RunChangeMedia(page, session.get(), project->media, masks, nullptr));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(enabled);
}

}  // namespace
