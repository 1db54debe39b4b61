// Docking and floating of the content panels, the layout kept in the settings file and the
// layout fitting, on the real designer.
#include "editor/designer/toolpanel/testdata/ToolPanelFixture.h"

#include "editor/designer/toolpanel/ContentPanel.h"
#include "editor/designer/toolpanel/DockForm.h"
#include "editor/designer/toolpanel/WindowPlace.h"
#include "platform/gui/KeptPlace.h"
#include "editor/designer/toolpanel/panels/ItemPanel.h"
#include "platform/settings/IniFile.h"
#include "editor/library/EditorSettings.h"
#include "platform/files/Paths.h"
#include "testsupport/env/ReadOnlyFolder.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/WaitUntil.h"
#include "testsupport/fixtures/TestPlugins.h"

#include <QGuiApplication>
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QDialog>
#include <QTest>
#include <QTimer>

namespace {

class PanelDockingTest : public ToolPanelTest {
protected:
    // The lowest control a window shows, in its own coordinates.
    static int LowestControl(QWidget* window)
    {
        int lowest = 0;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractSlider*>(w);
            if (control && w->isVisibleTo(window))
                lowest = std::max(lowest, w->mapTo(window, QPoint(0, w->height())).y());
        }
        return lowest;
    }
    // The layout a test starts from, in the settings file: the named panels float at (x, y).
    void Settings(const QList<std::tuple<QString, bool, QPoint>>& panels)
    {
        platform::IniFile ini(EditorIniFileName());
        for (const auto& [prefix, floats, at] : panels) {
            ini.WriteBool(QStringLiteral("editor"), prefix + QStringLiteral("undocked"), floats);
            if (floats) {
                ini.WriteInteger(QStringLiteral("editor"), prefix + QStringLiteral("x"), at.x());
                ini.WriteInteger(QStringLiteral("editor"), prefix + QStringLiteral("y"), at.y());
            }
        }
    }
    void AllDocked()
    {
        Settings({{QStringLiteral("mediapos"), false, {}}, {QStringLiteral("media"), false, {}}});
    }
    QStringList Tabs() const
    {
        QStringList tabs;
        for (int i = 0; i < Panel()->PageControl->count(); ++i)
            tabs << Panel()->PageControl->tabText(i);
        return tabs;
    }
    // Every panel's Tag is its tab index, or -1 for a floating one.
    void ExpectTagsFollowTheTabs()
    {
        for (tContentPanel* content : Panel()->ContentPanels())
            EXPECT_EQ(content->Tag, Panel()->PageControl->indexOf(content)) << content->Caption.toStdString();
    }
    static QRect Screen() { return QGuiApplication::primaryScreen()->geometry(); }
    void DoubleClick(QWidget* target, QPoint at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dbl);
    }
};

TEST_F(PanelDockingTest, FirstStartDocksFourPanelsAndFloatsItemAboveMedia)
{
    OpenPage(nullptr);
    TCtrlPanel* panel = Panel();
    EXPECT_EQ(Tabs(), (QStringList{"Page", "Layers", "Layouts", "Cropping"}));
    ExpectTagsFollowTheTabs();
    const int x = Screen().width() - 2 * panel->width() - 30;
    tMyCustomDocForm* item = panel->FloatingWindow(panel->pnlMediaPos);
    tMyCustomDocForm* media = panel->FloatingWindow(panel->pnlMedia);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(media, nullptr);
    // Positions are client areas' corners, the frame left out.
    EXPECT_EQ(item->geometry().topLeft(), QPoint(x, 100));
    EXPECT_EQ(media->geometry().topLeft(), QPoint(x, 310));
    EXPECT_EQ(item->windowTitle(), "Item");
    EXPECT_EQ(media->windowTitle(), "Media");
    EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(item->parentWidget(), designer.get()) << "the designer's window owns the floating windows";
    EXPECT_EQ(panel->geometry().topLeft(), QPoint(Screen().width() - panel->width() - 20, 100));
    EXPECT_EQ(panel->PageControl->currentWidget(), panel->pnlPage);
}

TEST_F(PanelDockingTest, FloatingADockedPanelRenumbersTheTabsAfterIt)
{
    AllDocked();
    OpenPage(nullptr);
    TCtrlPanel* panel = Panel();
    ASSERT_EQ(Tabs(), (QStringList{"Page", "Item", "Media", "Layers", "Layouts", "Cropping"}));
    struct Case {
        tContentPanel* content;
        QStringList tabs;
    };
    const Case cases[] = {{panel->pnlPage, {"Item", "Media", "Layers", "Layouts", "Cropping"}},
                          {panel->pnlMedia, {"Item", "Layers", "Layouts", "Cropping"}},
                          {panel->pnlCropping, {"Item", "Layers", "Layouts"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content->Caption.toStdString());
        panel->FloatPanel(c.content, QRect(50, 60, 250, 200));
        EXPECT_EQ(Tabs(), c.tabs);
        EXPECT_EQ(c.content->Tag, -1);
        ExpectTagsFollowTheTabs();
    }
    // Docking again appends the panel with its caption.
    panel->DockPanel(panel->pnlPage);
    EXPECT_EQ(Tabs(), (QStringList{"Item", "Layers", "Layouts", "Page"}));
    ExpectTagsFollowTheTabs();
}

TEST_F(PanelDockingTest, ClosingAFloatingWindowDocksItsPanelBack)
{
    OpenPage(nullptr);
    TCtrlPanel* panel = Panel();
    tMyCustomDocForm* media = panel->FloatingWindow(panel->pnlMedia);
    ASSERT_NE(media, nullptr);
    media->close();
    EXPECT_TRUE(testsupport::WaitUnderLoad([&] { return !panel->IsFloating(panel->pnlMedia); }, 200 + 100));
    EXPECT_EQ(Tabs().last(), "Media");
    // Docked back, it shows on its own tab only: not over the fields of the tab that is current.
    ASSERT_NE(panel->PageControl->currentWidget(), panel->pnlMedia);
    EXPECT_FALSE(panel->pnlMedia->isVisibleTo(panel));
    panel->PageControl->setCurrentWidget(panel->pnlMedia);
    EXPECT_TRUE(panel->pnlMedia->isVisibleTo(panel));
    ExpectTagsFollowTheTabs();
}

TEST_F(PanelDockingTest, ADoubleClickOnATabLeavesItDockedAndOneOnAHeadingDocksEveryPanel)
{
    OpenPage(nullptr);
    TCtrlPanel* panel = Panel();
    QTabBar* bar = panel->PageControl->tabBar();
    const QStringList before = Tabs();
    DoubleClick(bar, bar->tabRect(1).center());
    EXPECT_EQ(Tabs(), before);
    panel->FloatPanel(panel->pnlLayers, QRect(10, 10, 200, 200));
    ExpectTagsFollowTheTabs();

    // Whatever the floating windows' state, a double-click on a heading docks them all.
    panel->FloatingWindow(panel->pnlMedia)->showMinimized();
    panel->FloatingWindow(panel->pnlMediaPos)->hide();
    for (QLabel* heading : {panel->imgButtons, panel->imgHead}) {
        DoubleClick(heading, QPoint(3, 2));
        for (tContentPanel* content : panel->ContentPanels())
            EXPECT_FALSE(panel->IsFloating(content)) << content->Caption.toStdString();
        EXPECT_EQ(panel->PageControl->count(), 6);
        ExpectTagsFollowTheTabs();
        panel->FloatPanel(panel->pnlLayouts, QRect(10, 10, 200, 200));
    }
}

TEST_F(PanelDockingTest, DraggingATabOutFloatsItAndDroppingItOnTheTabsDocksIt)
{
    OpenPage(nullptr);
    TCtrlPanel* panel = Panel();
    QTabBar* bar = panel->PageControl->tabBar();
    const QPoint from = bar->tabRect(2).center();  // "Layouts"
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, from);
    const QPoint away = bar->mapFromGlobal(QPoint(std::max(panel->x() - 150, 5), panel->y() + 40));
    QMouseEvent move(QEvent::MouseMove, away, bar->mapToGlobal(away), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, away);
    ASSERT_TRUE(panel->IsFloating(panel->pnlLayouts));
    tMyCustomDocForm* window = panel->FloatingWindow(panel->pnlLayouts);
    // Where it was let go is the place chosen for it, and it stands whole on the screen.
    EXPECT_EQ(window->Place().Chosen(), bar->mapToGlobal(away) - QPoint(20, 10));
    EXPECT_TRUE(Screen().contains(window->frameGeometry()));

    // A short press-and-release on a tab only selects it.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    EXPECT_EQ(panel->PageControl->count(), 3);

    // Let go of the floating window with the pointer over the tabs: it docks.
    window->MoveSettled(panel->PageControl->mapToGlobal(QPoint(10, 5)));
    EXPECT_FALSE(panel->IsFloating(panel->pnlLayouts));
    EXPECT_EQ(panel->PageControl->currentWidget(), panel->pnlLayouts);
    ExpectTagsFollowTheTabs();
    // ...but not elsewhere.
    panel->FloatPanel(panel->pnlLayouts, QRect(10, 10, 200, 200));
    panel->FloatingWindow(panel->pnlLayouts)->MoveSettled(QPoint(panel->x() - 30, panel->y() - 30));
    EXPECT_TRUE(panel->IsFloating(panel->pnlLayouts));
}

TEST_F(PanelDockingTest, OnlyPositionsWholeOnAMonitorAreKept)
{
    const QRect s = Screen();
    struct Case {
        int x, y;
        bool kept;
    };
    const Case cases[] = {
        {10, 10, true},
        {s.right() - 50, s.bottom() - 20, true},
        {s.right() - 49, 10, false},  // the right corners straddle the edge
        {10, s.bottom() - 19, false},
        {-1, 10, false},
        {10, -5, false},
        {s.right() + 100, s.bottom() + 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(TCtrlPanel::KeepOnScreen(c.x, c.y, 7, 8), c.kept ? QPoint(c.x, c.y) : QPoint(7, 8));
    }
}

TEST_F(PanelDockingTest, TheLayoutIsSavedAndRestoredWithOffScreenPositionsReplaced)
{
    const QRect s = Screen();
    Settings({{QStringLiteral("layers"), true, {20, 360}},
              {QStringLiteral("media"), true, {s.right() - 20, 50}},  // off the screen: the default
              {QStringLiteral("mediapos"), false, {}}});
    {
        platform::IniFile ini(EditorIniFileName());
        // Clear of the windows below, which would otherwise move out from behind it.
        ini.WriteInteger(QStringLiteral("editor"), QStringLiteral("ctrlboxx"), s.right() - 380);
        ini.WriteInteger(QStringLiteral("editor"), QStringLiteral("ctrlboxy"), 44);
    }
    OpenPage(nullptr);
    TCtrlPanel* panel = Panel();
    EXPECT_EQ(Tabs(), (QStringList{"Page", "Item", "Layouts", "Cropping"}));
    ASSERT_LT(panel->width(), 400) << "the test's positions need a narrower Toolbox";
    EXPECT_EQ(panel->FloatingWindow(panel->pnlLayers)->geometry().topLeft(), QPoint(20, 360));
    EXPECT_EQ(panel->FloatingWindow(panel->pnlMedia)->geometry().topLeft(), QPoint(s.width() - 2 * panel->width() - 30, 310));
    EXPECT_EQ(panel->geometry().topLeft(), QPoint(s.right() - 380, 44));

    QWidget* layers = panel->FloatingWindow(panel->pnlLayers);
    layers->setGeometry(QRect(QPoint(30, 380), layers->size()));
    panel->DockPanel(panel->pnlMedia);
    panel->FloatPanel(panel->pnlCropping, QRect(10, 100, 200, 150));
    panel->btnShowGrid->setChecked(false);
    panel->setGeometry(QRect(QPoint(s.right() - 380, 66), panel->size()));
    designer.reset();

    platform::IniFile ini(EditorIniFileName());
    struct Case {
        const char* prefix;
        bool floats;
        QPoint at;
    };
    for (const Case& c : {Case{"page", false, {}}, Case{"mediapos", false, {}}, Case{"media", false, {}},
                          Case{"layers", true, {30, 380}}, Case{"layout", false, {}}, Case{"cropping", true, {10, 100}}}) {
        SCOPED_TRACE(c.prefix);
        const QString prefix = QString::fromLatin1(c.prefix);
        EXPECT_EQ(ini.ReadBool(QStringLiteral("editor"), prefix + QStringLiteral("undocked"), !c.floats), c.floats);
        if (c.floats) {
            EXPECT_EQ(QPoint(ini.ReadInteger(QStringLiteral("editor"), prefix + QStringLiteral("x"), -1),
                             ini.ReadInteger(QStringLiteral("editor"), prefix + QStringLiteral("y"), -1)),
                      c.at);
        }
    }
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("editor"), QStringLiteral("ctrlboxx"), -1), s.right() - 380);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("editor"), QStringLiteral("ctrlboxy"), -1), 66);
    EXPECT_FALSE(EditorSettings().showgrid);

    OpenPage(nullptr);
    EXPECT_EQ(Tabs(), (QStringList{"Page", "Item", "Media", "Layouts"}));
    EXPECT_EQ(Panel()->FloatingWindow(Panel()->pnlCropping)->geometry().topLeft(), QPoint(10, 100));
    EXPECT_FALSE(Panel()->btnShowGrid->isChecked());
}

// The layout saved as the designer closes, on a settings file that cannot be written: the file keeps
// what it held, and the person is told once, when the designer has gone.
TEST_F(PanelDockingTest, ALayoutThatCannotBeSavedIsToldOnceTheDesignerHasGone)
{
    AllDocked();
    OpenPage(nullptr);
    QByteArray before;
    {
        QFile f(EditorIniFileName());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        before = f.readAll();
    }
    Panel()->FloatPanel(Panel()->pnlCropping, QRect(90, 100, 200, 150));
    testsupport::MessageBoxAnswerer answerer;
    {
        testsupport::ReadOnlyFolder readOnly(platform::ExeFolder());
        designer.reset();
        EXPECT_TRUE(answerer.Asked().isEmpty()) << "not while the designer is taken down";
    }
    QApplication::processEvents();
    ASSERT_EQ(answerer.Asked().size(), 1);
    EXPECT_TRUE(answerer.Asked()[0].text.contains(QStringLiteral("vorlane_editor.ini"))) << "the reason names the file";
    QFile f(EditorIniFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(PanelDockingTest, ShowPageTabBringsThePagePanelForwardOnce)
{
    AllDocked();
    OpenPage(nullptr);
    TCtrlPanel* panel = Panel();
    int changes = 0;
    QObject::connect(panel->PageControl, &QTabWidget::currentChanged, [&] { ++changes; });
    panel->ShowPageTab();
    EXPECT_EQ(changes, 0) << "already the active tab";
    panel->PageControl->setCurrentWidget(panel->pnlLayers);
    changes = 0;
    panel->ShowPageTab();
    EXPECT_EQ(panel->PageControl->currentWidget(), panel->pnlPage);
    EXPECT_EQ(changes, 1);

    panel->FloatPanel(panel->pnlPage, QRect(20, 20, 250, 300));
    tMyCustomDocForm* window = panel->FloatingWindow(panel->pnlPage);
    window->showMinimized();
    const QWidget* active = panel->PageControl->currentWidget();
    panel->ShowPageTab();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(panel->PageControl->currentWidget(), active) << "the tabs stay as they are";
}

TEST_F(PanelDockingTest, ThePanelAndFloatingWindowsAreAsHighAsWhatTheyShow)
{
    OpenPage([this](tVorlaneProduct& p) {
        p.AddItem(Item(itText, QStringLiteral("One"), QRect(0, 0, 50, 50)));
        p.AddItem(Item(itText, QStringLiteral("Two"), QRect(60, 0, 50, 50)));
    });
    TCtrlPanel* panel = Panel();
    QApplication::processEvents();
    const int pageHeight = panel->height();
    panel->PageControl->setCurrentWidget(panel->pnlLayers);
    QApplication::processEvents();
    EXPECT_LT(panel->height(), pageHeight) << "an empty panel needs less than the Page panel";
    panel->PageControl->setCurrentWidget(panel->pnlPage);
    QApplication::processEvents();
    EXPECT_EQ(panel->height(), pageHeight);
    // The whole Page panel shows, down to its last button.
    const QWidget* last = panel->PagePanel()->btnExt;
    EXPECT_LE(last->mapTo(panel, QPoint(0, last->height())).y(), panel->height());

    // A floating item panel under its notice is as high as the notice, for none and many alike.
    tMyCustomDocForm* media = panel->FloatingWindow(panel->pnlMedia);
    ASSERT_NE(media, nullptr);
    panel->EditPageChange();
    const int none = media->height();
    EXPECT_EQ(none, panel->pnlMedia->FittedHeight());
    const QLabel* noItem = panel->pnlMedia->NoItemLabel();
    EXPECT_GE(noItem->height(), noItem->heightForWidth(noItem->width())) << "the notice's text is cut";
    EXPECT_LE(noItem->mapTo(panel->pnlMedia, QPoint(0, noItem->height())).y() + 10, none);
    EXPECT_LT(none, 80);
    for (auto& item : page->items)
        item->selected = true;
    panel->EditPageChange();
    EXPECT_EQ(media->height(), none);
    EXPECT_EQ(panel->pnlMedia->ManyLabel()->text(), "2 objects are selected.");

    // With every panel floating the panel is its tool bar.
    for (tContentPanel* content : panel->ContentPanels())
        panel->FloatPanel(content, QRect(10, 10, 200, 200));
    QApplication::processEvents();
    EXPECT_FALSE(panel->PageControl->isVisible());
    EXPECT_EQ(panel->height(), panel->pnlCtrls->height());
}

// The floating Media panel is as high as the page it shows for the kind of item selected, with no
// empty band below its last control; at their first places the Media window leaves the Item
// panel's last row clear once an item is selected; moved there by its user, it stays.
TEST_F(PanelDockingTest, TheMediaPanelFitsTheKindOfItemAndLeavesTheItemPanelsLastRowClear)
{
    Picture(QStringLiteral("a.png"), QSize(40, 30));
    OpenPage([this](tVorlaneProduct& p) {
        p.AddItem(Item(itText, QStringLiteral("Words"), QRect(0, 0, 100, 50)));
        p.AddItem(Item(itMedia, QStringLiteral("a.png"), QRect(120, 0, 40, 30)));
        auto shape = Item(itMedia, QString(), QRect(200, 0, 50, 50));
        shape->SetShapeMode();
        p.AddItem(std::move(shape));
    });
    TCtrlPanel* panel = Panel();
    tMyCustomDocForm* media = panel->FloatingWindow(panel->pnlMedia);
    tMyCustomDocForm* item = panel->FloatingWindow(panel->pnlMediaPos);
    ASSERT_TRUE(media && item) << "the Item and Media panels float on a first start";
    const auto lowestControl = &PanelDockingTest::LowestControl;
    const struct {
        const char* kind;
        int index;
    } kinds[] = {{"text", 0}, {"picture", 1}, {"shape", 2}};
    QList<int> heights;
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        Select({k.index});
        panel->EditPageChange();
        QApplication::processEvents();
        heights << media->height();
        EXPECT_LE(media->height() - lowestControl(media), 24) << "an empty band below the last control";
        EXPECT_GE(media->height(), lowestControl(media)) << "the last control is cut";
        testsupport::SaveScreenshot(media, QStringLiteral("toolpanel_media_fitted_") + QString::fromLatin1(k.kind));
    }
    EXPECT_LT(heights[1], heights[0]) << "a picture's options need less than a text's";
    EXPECT_NE(heights[2], heights[1]);

    // At their first places, with an item selected (the Item panel at its highest), the Media
    // window leaves the Item panel's On Click row clear.
    const auto expectLastRowClear = [&] {
        for (const QWidget* last : {static_cast<QWidget*>(static_cast<TItemPanel*>(panel->pnlMediaPos)->onClicktype),
                                    static_cast<QWidget*>(static_cast<TItemPanel*>(panel->pnlMediaPos)->OnClickText)}) {
            const QPoint bottom = last->mapTo(item, QPoint(0, last->height())) + item->geometry().topLeft();
            EXPECT_LT(bottom.y(), media->frameGeometry().top()) << "the Media window covers the On Click row";
        }
    };
    Select({1});
    panel->EditPageChange();
    QApplication::processEvents();
    expectLastRowClear();
    // Moved there by its user, whole on the screen, it stays where it was put: a window moves only
    // to stand whole.
    const QPoint into(item->x(), item->frameGeometry().bottom() - 15);
    media->move(into);
    Select({2});
    panel->EditPageChange();
    Select({1});
    panel->EditPageChange();
    QApplication::processEvents();
    EXPECT_EQ(media->pos(), into);
}

// The Media window fits the page it shows whatever was selected before: a plug-in item or a GIF
// selected first in a fresh designer, after a text, or again and again.
TEST_F(PanelDockingTest, TheMediaPanelsHeightDoesNotDependOnWhatWasSelectedBefore)
{
    testsupport::TestPlugin plugin(QStringLiteral("Full"));
    ASSERT_TRUE(plugin.Ok());
    // The test plug-in asks for a media file whenever it loads: the user cancels.
    QTimer chooserAnswerer;
    QObject::connect(&chooserAnswerer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->inherits("TMediaSelector"))
            static_cast<QDialog*>(modal)->reject();
    });
    chooserAnswerer.start(20);
    Picture(QStringLiteral("a.png"), QSize(40, 30));
    enum { kText, kPlugin, kGif, kPicture };
    const QString names[] = {QStringLiteral("text"), QStringLiteral("plug-in"), QStringLiteral("GIF"), QStringLiteral("picture")};
    const QList<QList<int>> orders = {
        {kPlugin, kText, kPlugin},
        {kGif, kGif, kText, kGif, kPicture, kGif},
        {kText, kPicture, kPlugin, kGif, kPlugin},
    };
    QMap<int, int> heightOf;
    for (const QList<int>& order : orders) {
        // A fresh designer each time, as the person opens one.
        OpenPage([&](tVorlaneProduct& p) {
            p.AddItem(Item(itText, QStringLiteral("Words"), QRect(0, 0, 100, 50)));
            p.AddItem(Item(itMedia, plugin.FileName(), QRect(120, 0, 80, 60)));
            p.AddItem(Item(itMedia, QStringLiteral("anim.gif"), QRect(220, 0, 40, 30)));
            p.AddItem(Item(itMedia, QStringLiteral("a.png"), QRect(280, 0, 40, 30)));
        });
        TCtrlPanel* panel = Panel();
        tMyCustomDocForm* media = panel->FloatingWindow(panel->pnlMedia);
        ASSERT_NE(media, nullptr);
        QString path;
        for (int kind : order) {
            path += (path.isEmpty() ? QString() : QStringLiteral(" > ")) + names[kind];
            SCOPED_TRACE(path.toStdString());
            Select({kind});
            panel->EditPageChange();
            QApplication::processEvents();
            const int lowest = LowestControl(media);
            EXPECT_GE(media->height(), lowest) << "the last control is cut";
            EXPECT_LE(media->height() - lowest, 24) << "an empty band below the last control";
            if (heightOf.contains(kind))
                EXPECT_EQ(media->height(), heightOf[kind]);
            else
                heightOf[kind] = media->height();
        }
        testsupport::SaveScreenshot(media, QStringLiteral("toolpanel_media_after_") + names[order.last()]);
    }
}

// A window manager that frames a window while it is being resized may report it for a moment a
// title bar's height below where it ends: the place kept is the one the window ends at, as the
// panel gave it, while a move of the user's after it is still the user's choice.
TEST_F(PanelDockingTest, AMomentaryPlaceTheWindowSystemReportsIsNotTakenForTheUsersChoice)
{
    const struct {
        const char* what;
        QPoint chosen;
        QPoint standing;  // where the panel has it stand for now (a grown window), or the chosen place
    } cases[] = {
        {"at the chosen place", QPoint(500, 100), QPoint(500, 100)},
        {"standing elsewhere for now", QPoint(391, 369), QPoint(391, 142)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window(nullptr, Qt::Tool);
        platform::tKeptPlace& place = platform::tKeptPlace::Of(&window);
        place.Restore(QRect(c.chosen, QSize(200, 150)));
        if (c.standing != c.chosen)
            place.StandAt(c.standing);
        // Reported by the window system: a title bar's height down, then back where it was put.
        window.setGeometry(QRect(c.standing + QPoint(0, 19), window.size()));
        place.UsersMove(true);
        window.setGeometry(QRect(c.standing, window.size()));
        EXPECT_FALSE(place.UsersMove(true));
        EXPECT_EQ(place.Chosen(), c.chosen);
        // The user's own move later is the user's choice.
        window.setGeometry(QRect(QPoint(300, 200), window.size()));
        EXPECT_TRUE(place.UsersMove(true));
        EXPECT_EQ(place.Chosen(), QPoint(300, 200));
    }
}

// Where each window a designer opens with stands, on a screen of another size than the one its
// positions were kept on: the Toolbox whole on the screen, each floating window whole on the
// screen and clear of the Toolbox; at their default places (a first start) clear of one another.
TEST_F(PanelDockingTest, FloatingWindowsComeBackWholeOnTheScreenAndClearOfTheToolbox)
{
    const QRect work(0, 0, 1366, 768);
    const QRect toolbox(1000, 100, 300, 400);
    const QRect item(700, 100, 280, 250);
    const struct {
        const char* what;
        QRect outer;
        std::vector<QRect> avoid;
        QRect placed;
    } cases[] = {
        {"inside and clear", QRect(50, 60, 200, 100), {toolbox}, QRect(50, 60, 200, 100)},
        {"past the right edge", QRect(1300, 600, 200, 100), {}, QRect(1166, 600, 200, 100)},
        {"past the bottom and the left", QRect(-40, 700, 200, 100), {}, QRect(0, 668, 200, 100)},
        {"behind the Toolbox, nearer its left than its top", QRect(1050, 250, 200, 100), {toolbox}, QRect(800, 250, 200, 100)},
        {"behind the Toolbox, nearer its top", QRect(1050, 150, 200, 100), {toolbox}, QRect(1050, 0, 200, 100)},
        {"no room to the left", QRect(10, 10, 200, 100), {QRect(100, 0, 300, 400)}, QRect(400, 10, 200, 100)},
        {"larger than the screen", QRect(-5, -5, 1500, 900), {}, QRect(0, 0, 1500, 900)},
        {"reaching into the last row of the one above", QRect(700, 290, 280, 100), {toolbox, item}, QRect(700, 350, 280, 100)},
        {"nowhere clear", QRect(0, 0, 1366, 300), {QRect(0, 400, 1366, 300), QRect(0, 100, 10, 10)}, QRect(0, 0, 1366, 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PlaceWholeAndClear(c.outer, work, c.avoid), c.placed);
    }

    // Kept where a larger screen had room: the Media window's corner is on this screen, its body
    // is not; the Item window stands where the Toolbox stands.
    const QRect s = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint mediaKept(s.right() - 60, s.bottom() - 40), itemKept(s.right() - 200, 120);
    Settings({{QStringLiteral("media"), true, mediaKept}, {QStringLiteral("mediapos"), true, itemKept}});
    {
        platform::IniFile ini(EditorIniFileName());
        ini.WriteInteger(QStringLiteral("editor"), QStringLiteral("ctrlboxx"), s.right() - 320);
        ini.WriteInteger(QStringLiteral("editor"), QStringLiteral("ctrlboxy"), 100);
    }
    OpenPage(nullptr);
    TCtrlPanel* panel = Panel();
    QApplication::processEvents();
    const QRect tools = panel->frameGeometry();
    EXPECT_TRUE(s.contains(tools)) << tools.x() << "," << tools.y() << " " << tools.width() << "x" << tools.height();
    for (tContentPanel* content : {panel->pnlMedia, panel->pnlMediaPos}) {
        SCOPED_TRACE(content->Caption.toStdString());
        tMyCustomDocForm* window = panel->FloatingWindow(content);
        ASSERT_NE(window, nullptr);
        const QRect at = window->frameGeometry();
        EXPECT_TRUE(s.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
        EXPECT_FALSE(at.intersects(tools)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
    }

    // What is kept is the client area's corner where the person left it, not where this screen
    // has it stand; and it comes back to the same place on this screen.
    tMyCustomDocForm* media = panel->FloatingWindow(panel->pnlMedia);
    const QPoint shown = media->geometry().topLeft();
    designer.reset();
    platform::IniFile ini(EditorIniFileName());
    EXPECT_EQ(QPoint(ini.ReadInteger(QStringLiteral("editor"), QStringLiteral("mediax"), -1),
                     ini.ReadInteger(QStringLiteral("editor"), QStringLiteral("mediay"), -1)),
              mediaKept);
    OpenPage(nullptr);
    EXPECT_EQ(Panel()->FloatingWindow(Panel()->pnlMedia)->geometry().topLeft(), shown);

    // A first start: the Toolbox and the two floating windows at their defaults, clear of one another.
    designer.reset();
    QFile::remove(EditorIniFileName());
    OpenPage(nullptr);
    QApplication::processEvents();
    const QList<QWidget*> windows{Panel(), Panel()->FloatingWindow(Panel()->pnlMediaPos), Panel()->FloatingWindow(Panel()->pnlMedia)};
    for (int a = 0; a < windows.size(); ++a) {
        ASSERT_NE(windows[a], nullptr);
        EXPECT_TRUE(s.contains(windows[a]->frameGeometry())) << windows[a]->windowTitle().toStdString();
        for (int b = a + 1; b < windows.size(); ++b)
            EXPECT_FALSE(windows[a]->frameGeometry().intersects(windows[b]->frameGeometry()))
                << windows[a]->windowTitle().toStdString() << " over " << windows[b]->windowTitle().toStdString();
    }
}

// A floating window that a selection grows stands whole on the screen for as long as it is that
// high, moved up by no more than it takes, over whatever lies above it, and goes back to the place
// its user chose once it fits again; closed while grown, the settings keep the place chosen.
TEST_F(PanelDockingTest, AGrownWindowStandsWholeAndGoesBackToItsChosenPlace)
{
    const QRect s = Screen();
    const QPoint chosen(20, s.bottom() - 100);
    Settings({{QStringLiteral("mediapos"), true, QPoint(20, s.bottom() - 400)}, {QStringLiteral("media"), true, chosen}});
    OpenPage([this](tVorlaneProduct& p) { p.AddItem(Item(itText, QStringLiteral("Words"), QRect(0, 0, 100, 50))); });
    TCtrlPanel* panel = Panel();
    tMyCustomDocForm* media = panel->FloatingWindow(panel->pnlMedia);
    ASSERT_NE(media, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(media->geometry().topLeft(), chosen);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Select({0});
        panel->EditPageChange();
        QApplication::processEvents();
        ASSERT_GT(media->height(), 150) << "the text's options did not grow the window";
        const QRect grown = media->frameGeometry();
        EXPECT_TRUE(s.contains(grown)) << grown.y() << " " << grown.height();
        // Straight up, to the screen's bottom edge and no further, though the Item window is there.
        EXPECT_EQ(grown.bottom(), s.bottom());
        EXPECT_EQ(media->geometry().left(), chosen.x());
        if (round == 2)
            break;
        Select({});
        panel->EditPageChange();
        QApplication::processEvents();
        EXPECT_EQ(media->geometry().topLeft(), chosen);
    }
    designer.reset();
    platform::IniFile ini(EditorIniFileName());
    EXPECT_EQ(QPoint(ini.ReadInteger(QStringLiteral("editor"), QStringLiteral("mediax"), -1),
                     ini.ReadInteger(QStringLiteral("editor"), QStringLiteral("mediay"), -1)),
              chosen);
}

TEST_F(PanelDockingTest, EveryLabelAndButtonShowsItsWholeText)
{
    Picture(QStringLiteral("logo.png"), QSize(64, 48), Qt::blue);
    OpenPage([this](tVorlaneProduct& p) {
        p.background = QStringLiteral("colour:8421376");
        p.time = 30;
        p.AddItem(Item(itText, QStringLiteral("Welcome"), QRect(40, 40, 400, 80)));
        p.AddItem(Item(itMedia, QStringLiteral("logo.png"), QRect(40, 200, 64, 48)));
    });
    TCtrlPanel* panel = Panel();
    QApplication::processEvents();
    // Text that does not fit is cut off: every label, check box and button is at least as wide
    // and as high as its text needs.
    auto expectWhole = [](QWidget* root) {
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(root))
                continue;
            const bool texty = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w);
            const auto* label = qobject_cast<QLabel*>(w);
            // Word-wrapped labels fold their text, and the heading pictures are drawn wider than shown.
            if (!texty || (label && (label->wordWrap() || label->text().isEmpty())))
                continue;
            // A panel covered by its selection notice shows only the notice.
            bool covered = false;
            for (QWidget* up = w->parentWidget(); up && !covered; up = up->parentWidget())
                if (auto* content = dynamic_cast<tContentPanel*>(up); content && content->NoticeShowing())
                    covered = !content->ManyLabel()->parentWidget()->isAncestorOf(w);
            if (covered)
                continue;
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->metaObject()->className() << " " << w->objectName().toStdString();
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->metaObject()->className() << " " << w->objectName().toStdString();
        }
    };
    expectWhole(panel);
    testsupport::SaveScreenshot(panel, QStringLiteral("toolpanel_docked_page"));
    // The designer with its panel and floating windows where they stand (the offscreen windows
    // are drawn one by one onto the designer's picture).
    {
        QPixmap whole = designer->grab();
        QPainter painter(&whole);
        for (QWidget* window : QList<QWidget*>{panel->FloatingWindow(panel->pnlMediaPos), panel->FloatingWindow(panel->pnlMedia), panel})
            painter.drawPixmap(window->pos() - designer->pos(), window->grab());
        painter.end();
        QLabel shown;
        shown.setPixmap(whole);
        shown.resize(whole.size());
        testsupport::SaveScreenshot(&shown, QStringLiteral("toolpanel_designer_with_panel"));
    }
    testsupport::SaveScreenshot(panel->FloatingWindow(panel->pnlMediaPos), QStringLiteral("toolpanel_floating_item_none"));

    page->GetItem(0)->selected = true;
    page->GetItem(1)->selected = true;
    panel->EditPageChange();
    QApplication::processEvents();
    tMyCustomDocForm* media = panel->FloatingWindow(panel->pnlMedia);
    expectWhole(media);
    testsupport::SaveScreenshot(media, QStringLiteral("toolpanel_floating_media_many"));

    panel->FloatPanel(panel->pnlPage, QRect(20, 20, panel->PageControl->width(), 100));
    QApplication::processEvents();
    expectWhole(panel->FloatingWindow(panel->pnlPage));
    testsupport::SaveScreenshot(panel->FloatingWindow(panel->pnlPage), QStringLiteral("toolpanel_floating_page"));
    testsupport::SaveScreenshot(panel, QStringLiteral("toolpanel_docked_layers"));
    testsupport::SaveScreenshot(designer.get(), QStringLiteral("toolpanel_designer"));
}

}  // namespace
