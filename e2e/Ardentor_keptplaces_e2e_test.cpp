// Windows whose place the editor keeps, or gives them anew at each opening, opened twenty times
// in a row as a person opens them in the real editor (by their button or a double-click, left with
// Escape or their close box), under window managers as a person has them (icewm with its task bar,
// openbox with the tint2 panel, fluxbox with its toolbar) and without one: every opening stands
// where the first stood, its frame (as the window manager states it) whole in the work area (the
// screen less the task bar); the place the settings file keeps is the one the window opened at,
// the same after twenty openings; and the Toolbox and its floating windows, which step aside while
// such a window is open and come back after it, stand where they stood. A place kept partly below
// the work area comes back whole, and the place kept stays as it was. The windows: the media
// selector (its place kept in the settings), the designer's media preview (centred on the screen)
// and the feed helper's window (centred once, shown and hidden again by the editor). Ardentor is
// opened with EDITPAGE on a virtual screen of the size a person had. Skipped without Xvfb or
// xdotool (or the window manager of the case), or when the editor's port 3307 is taken.
#include "e2e/ArdentorXvfbFixture.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/testdata/DisplayItems.h"
#include "platform/settings/IniFile.h"
#include "testsupport/servers/FeedHelperRun.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QThread>

namespace {

using playnor_rig::tPlaynorRig;
using playnor_rig::tWindowManagerKind;

// The page's picture (page pixels), left of where the floating windows stand.
const QRect kKeptPictureAt(40, 120, 360, 220);
// How many times each window opens.
constexpr int kOpenings = 20;

enum class tKeptWindow { MediaSelector, MediaPreview, FeedHelper };

struct tKeptCase {
    const char* name;
    tKeptWindow window;
    bool windowManager;
    tWindowManagerKind kind;
    QSize screen;
    // The media selector's place as the settings keep it, its client's top this far above the
    // screen's bottom (below the work area); 0: none kept, a first opening.
    int keptAboveBottom;
};

const tKeptCase kKeptCases[] = {
    {"MediaSelectorUnderIceWMWithItsTaskBar", tKeptWindow::MediaSelector, true, tWindowManagerKind::IceWM, {1280, 720}, 0},
    {"MediaSelectorUnderOpenboxWithTint2", tKeptWindow::MediaSelector, true, tWindowManagerKind::Openbox, {1366, 768}, 0},
    {"MediaSelectorUnderFluxboxWithItsToolbar", tKeptWindow::MediaSelector, true, tWindowManagerKind::Fluxbox, {1280, 720}, 0},
    {"MediaSelectorWithoutAWindowManager", tKeptWindow::MediaSelector, false, tWindowManagerKind::IceWM, {1024, 768}, 0},
    {"MediaSelectorKeptBelowTheWorkAreaUnderIceWM", tKeptWindow::MediaSelector, true, tWindowManagerKind::IceWM, {1280, 720}, 120},
    {"MediaSelectorKeptBelowTheScreenWithoutAWindowManager", tKeptWindow::MediaSelector, false, tWindowManagerKind::IceWM, {1024, 768},
     60},
    {"MediaPreviewUnderIceWMWithItsTaskBar", tKeptWindow::MediaPreview, true, tWindowManagerKind::IceWM, {1280, 720}, 0},
    {"MediaPreviewUnderOpenboxWithTint2", tKeptWindow::MediaPreview, true, tWindowManagerKind::Openbox, {1366, 768}, 0},
    {"FeedHelperUnderIceWMWithItsTaskBar", tKeptWindow::FeedHelper, true, tWindowManagerKind::IceWM, {1280, 720}, 0},
    {"FeedHelperUnderFluxboxWithItsToolbar", tKeptWindow::FeedHelper, true, tWindowManagerKind::Fluxbox, {1280, 720}, 0},
};

void PrintTo(const tKeptCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeptPlacesE2E : public playnor_rig::tArdentorXvfbFixture, public ::testing::WithParamInterface<tKeptCase> {
protected:
    KeptPlacesE2E()
    {
        screenSize = GetParam().screen;
        withWindowManager = GetParam().windowManager;
        withTaskBar = GetParam().windowManager;
        windowManagerKind = GetParam().kind;
    }

    // The media selector's place as the settings file holds it now.
    QPoint StoredSelectorPlace() const
    {
        const platform::IniFile ini(rig.home + QStringLiteral("/vorlane_editor.ini"));
        return QPoint(ini.ReadInteger(QStringLiteral("defaults"), QStringLiteral("medx"), -1),
                      ini.ReadInteger(QStringLiteral("defaults"), QStringLiteral("medy"), -1));
    }

    // Waits until the windows have stood still, framed where a window manager runs (a window
    // manager frames a window after it shows, and the editor may place it anew once it has); their
    // places then.
    QList<QRect> Settled(const QStringList& ids)
    {
        if (withWindowManager)
            for (const QString& id : ids)
                tPlaynorRig::WaitFor([&] { return !FrameOf(id).isNull(); }, 10000, 50);
        QList<QRect> last;
        int alike = 0;
        tPlaynorRig::WaitFor([&] {
            QList<QRect> now;
            for (const QString& id : ids)
                now << WindowRect(id);
            alike = now == last ? alike + 1 : 0;
            last = now;
            return alike >= 4;
        }, 10000 * tPlaynorRig::kLoadAllowance, 200);
        WaitForStillScreen();
        return last;
    }

    testsupport::FeedHelperRun feeds;
};

TEST_P(KeptPlacesE2E, OpenedTwentyTimesTheWindowStandsWhereItFirstStoodWholeInTheWorkArea)
{
    const tKeptCase& c = GetParam();
    const bool feedHelper = c.window == tKeptWindow::FeedHelper;
    if (feedHelper)
        feeds.WriteList({{4, QStringLiteral("Headlines"), 3}}, rig.home);
    const int pageRow = MakeEmptyPage(QStringLiteral("KEPT"), 0x303030, [&](tVorlaneProduct& p) {
        p.width = c.screen.width();
        p.height = c.screen.height();
        auto picture = MediaItem(QStringLiteral("landscape.png"), kKeptPictureAt, 2);
        picture->name = QStringLiteral("Landscape");
        p.AddItem(std::move(picture));
        // A text of a feed: the designer starts the project's feed helper for it.
        if (feedHelper)
            p.AddItem(FeedTextItem(4, QRect(40, 400, 600, 60), QStringLiteral("Ticker")));
    });
    ASSERT_GT(pageRow, 0);
    QImage picture(kKeptPictureAt.size(), QImage::Format_RGB32);
    picture.fill(QColor(60, 140, 220));
    ASSERT_TRUE(picture.save(media + QStringLiteral("landscape.png")));
    if (feedHelper) {
        ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/helpers")));
        ASSERT_TRUE(QFile::link(testsupport::BinFolder() + QStringLiteral("/Feedorn"), rig.home + QStringLiteral("/helpers/Feedorn")));
    }
    // The media selector as a person left it on a larger screen: its client's corner on this
    // screen, its buttons below the work area.
    const QPoint kept(60, c.screen.height() - c.keptAboveBottom);
    if (c.keptAboveBottom > 0) {
        platform::IniFile ini(rig.home + QStringLiteral("/vorlane_editor.ini"));
        ini.WriteInteger(QStringLiteral("defaults"), QStringLiteral("medx"), kept.x());
        ini.WriteInteger(QStringLiteral("defaults"), QStringLiteral("medy"), kept.y());
        ini.WriteInteger(QStringLiteral("defaults"), QStringLiteral("medw"), 700);
        ini.WriteInteger(QStringLiteral("defaults"), QStringLiteral("medh"), 420);
    }
    OpenDesigner(pageRow);
    if (HasFatalFailure())
        return;
    // A first start: the Item and Media panels float in windows of their own.
    const QMap<QString, QString> tools{{QStringLiteral("Toolbox"), Window(QStringLiteral("Toolbox"))},
                                       {QStringLiteral("Item"), Window(QStringLiteral("^Item$"))},
                                       {QStringLiteral("Media"), Window(QStringLiteral("^Media$"))}};
    for (auto it = tools.cbegin(); it != tools.cend(); ++it)
        ASSERT_FALSE(it.value().isEmpty()) << it.key().toStdString() << " does not show";
    // The picture selected where no tool window stands over it (their first places are clear of
    // one another, not of the page): the Media panel shows its file, with "..." beside it.
    const QList<QRect> toolsFirst = Settled(tools.values());
    const QRect pictureOnScreen = kKeptPictureAt.translated(page);
    QPoint onPicture = pictureOnScreen.center();
    for (const QPoint& candidate : {pictureOnScreen.center(), pictureOnScreen.topLeft() + QPoint(20, 20),
                                    pictureOnScreen.bottomLeft() + QPoint(20, -20), pictureOnScreen.topRight() + QPoint(-20, 20),
                                    pictureOnScreen.bottomRight() + QPoint(-20, -20)}) {
        if (std::none_of(toolsFirst.cbegin(), toolsFirst.cend(), [&](const QRect& r) { return r.adjusted(-8, -32, 8, 8).contains(candidate); })) {
            onPicture = candidate;
            break;
        }
    }
    ClickOnScreen(onPicture);
    const QList<QRect> toolsSettled = Settled(tools.values());
    SaveScreen(QStringLiteral("keptplaces_%1_tools").arg(QString::fromLatin1(c.name)));
    QMap<QString, QRect> toolsAt;
    for (int i = 0; i < tools.size(); ++i)
        toolsAt[tools.keys()[i]] = toolsSettled[i];

    // Each window is left with Escape, pressed in it.
    QString caption;
    std::function<void()> open;
    switch (c.window) {
    case tKeptWindow::MediaSelector:
        caption = QStringLiteral("^Please select a media file$");
        open = [&] { ClickOnScreen(QPoint(toolsAt[QStringLiteral("Media")].right() - 16, toolsAt[QStringLiteral("Media")].top() + 13)); };
        break;
    case tKeptWindow::MediaPreview:
        caption = QStringLiteral("^Media Preview$");
        open = [&] { DoubleClickOnScreen(onPicture); };
        break;
    case tKeptWindow::FeedHelper: {
        caption = QStringLiteral("^Feedorn$");
        // The Page tab's "External Source Controls...", then its "RSS Feed Configuration..." at each
        // opening.
        ClickOnScreen(toolsAt[QStringLiteral("Toolbox")].topLeft() + QPoint(186, 605));
        const QString controls = Window(QStringLiteral("^External Source Page Controls$"));
        ASSERT_FALSE(controls.isEmpty()) << "the page's feed controls did not open";
        WaitForStillScreen();
        open = [this, controls] {
            XDo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), controls});
            Keys({QStringLiteral("alt+r")});
        };
        break;
    }
    }

    QRect first;
    for (int opening = 1; opening <= kOpenings; ++opening) {
        SCOPED_TRACE(opening);
        open();
        const QString id = Window(caption);
        ASSERT_FALSE(id.isEmpty()) << "it did not open";
        const QRect at = Settled({id}).value(0);
        const QRect outer = OuterRect(id);
        if (opening == 1) {
            first = at;
            SaveScreen(QStringLiteral("keptplaces_%1_first").arg(QString::fromLatin1(c.name)));
            EXPECT_TRUE(WorkArea().contains(outer)) << "at " << Text(outer).toStdString() << ", work area " << Text(WorkArea()).toStdString();
            if (c.keptAboveBottom > 0) {
                EXPECT_EQ(at.x(), kept.x()) << "moved sideways, though only its bottom lay outside";
            }
        } else {
            EXPECT_EQ(at, first) << "opened at " << Text(at).toStdString() << ", the first time at " << Text(first).toStdString();
        }
        XDo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        Keys({QStringLiteral("Escape")});
        ASSERT_TRUE(Gone(caption)) << "it did not close";
        // Back from stepping aside, the tool windows stand where they stood (the page's feed
        // controls keep them aside).
        const QList<QRect> now = feedHelper ? toolsSettled : Settled(tools.values());
        for (int i = 0; i < tools.size(); ++i) {
            const QString& name = tools.keys()[i];
            EXPECT_EQ(now.value(i).topLeft(), toolsAt[name].topLeft())
                << name.toStdString() << " stood at " << Text(toolsAt[name]).toStdString() << ", now at " << Text(now.value(i)).toStdString();
        }
        if (c.window == tKeptWindow::MediaSelector) {
            const QPoint stored = StoredSelectorPlace(), expected = c.keptAboveBottom > 0 ? kept : first.topLeft();
            EXPECT_EQ(stored, expected) << "kept as " << stored.x() << "," << stored.y() << ", not " << expected.x() << "," << expected.y();
        }
        if (HasFailure())
            break;
    }
    SaveScreen(QStringLiteral("keptplaces_%1_last").arg(QString::fromLatin1(c.name)));
    EXPECT_EQ(EditorMessages(), QString());
}

INSTANTIATE_TEST_SUITE_P(Windows, KeptPlacesE2E, ::testing::ValuesIn(kKeptCases),
                         [](const ::testing::TestParamInfo<tKeptCase>& info) { return std::string(info.param.name); });

// Where the editors' first windows open, Ardentor started as a person starts it: the start screen
// (without a frame) in the middle of the work area, whole; the page list, and the script editor that
// "Scripts..." starts, maximised, covering the work area as the designer does, also where no window
// manager acts on the maximised state.
struct tOpeningCase {
    const char* name;
    bool windowManager;
    tWindowManagerKind kind;
    QSize screen;
};

const tOpeningCase kOpeningCases[] = {
    {"UnderIceWMWithItsTaskBarAt1280x720", true, tWindowManagerKind::IceWM, {1280, 720}},
    {"UnderOpenboxWithTint2At1366x768", true, tWindowManagerKind::Openbox, {1366, 768}},
    {"WithoutAWindowManagerAt1280x720", false, tWindowManagerKind::IceWM, {1280, 720}},
};

void PrintTo(const tOpeningCase& c, std::ostream* os)
{
    *os << c.name;
}

class OpeningPlacesE2E : public playnor_rig::tArdentorXvfbFixture, public ::testing::WithParamInterface<tOpeningCase> {
protected:
    OpeningPlacesE2E()
    {
        screenSize = GetParam().screen;
        withWindowManager = withTaskBar = GetParam().windowManager;
        windowManagerKind = GetParam().kind;
    }
};

TEST_P(OpeningPlacesE2E, TheStartScreenOpensCentredInTheWorkAreaAndThePageListAndScriptEditorCoverIt)
{
    const tOpeningCase& c = GetParam();
    ASSERT_GT(MakeEmptyPage(QStringLiteral("OPENING"), 0x303030), 0);
    // The script editor beside the editor in the program folder, as installed.
    ASSERT_TRUE(QFile::link(testsupport::BinFolder() + QStringLiteral("/Scrivane"), rig.home + QStringLiteral("/Scrivane")));
    ASSERT_TRUE(StraightToTheStartScreen("mediaposundocked=0\nmediaundocked=0\n"));
    QRect start;
    StartAtTheStartScreen(start);
    if (HasFatalFailure())
        return;
    SaveScreen(QStringLiteral("openingplaces_%1_start").arg(QString::fromLatin1(c.name)));
    const QRect work = WorkArea();
    const QRect outer = OuterRect(VisibleWindow(QStringLiteral("Vorlane Database Editor")));
    EXPECT_TRUE(work.contains(outer)) << "the start screen at " << Text(outer).toStdString() << ", work area " << Text(work).toStdString();
    EXPECT_LE(std::abs(outer.center().x() - work.center().x()), 1) << Text(outer).toStdString();
    EXPECT_LE(std::abs(outer.center().y() - work.center().y()), 1) << Text(outer).toStdString();

    // Its client area and title bar inside the work area, and as large as the work area less the
    // borders a window manager may put past its edges.
    const auto expectCovering = [&](const QString& id, const char* what) {
        const QMargins frame = FrameOf(id);
        const QRect titled = WindowRect(id).adjusted(0, -(frame.top() - frame.left()), 0, 0);
        EXPECT_TRUE(work.contains(titled)) << what << " at " << Text(titled).toStdString() << ", work area " << Text(work).toStdString();
        EXPECT_GE(titled.width(), work.width() - frame.left() - frame.right()) << what << " at " << Text(titled).toStdString();
        EXPECT_GE(titled.height(), work.height() - frame.left() - frame.bottom()) << what << " at " << Text(titled).toStdString();
    };
    const QRect list = OpenPageListOfFirstProject(start);
    ASSERT_FALSE(list.isEmpty()) << "the page list did not show";
    SaveScreen(QStringLiteral("openingplaces_%1_pagelist").arg(QString::fromLatin1(c.name)));
    expectCovering(VisibleWindow(QStringLiteral("Page Selector")), "the page list");

    // The page list's "Close", at the right end of its button bar; then the project's "Scripts...".
    ClickOnScreen(QPoint(list.right() - 48, list.top() + list.height() - 20));
    ASSERT_TRUE(Gone(QStringLiteral("Page Selector"))) << "the page list did not close";
    start = StartScreenShown();
    ASSERT_FALSE(start.isEmpty()) << "the start screen did not come back";
    ClickOnScreen(StartScreenProject(start));
    ClickOnScreen(StartScreenCommand(start, 1, 0));
    const QString scripts = Window(QStringLiteral("Script Editor"));
    ASSERT_FALSE(scripts.isEmpty()) << "the script editor did not show";
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !withWindowManager || !FrameOf(scripts).isNull(); }, 10000, 100));
    WaitForStillScreen();
    SaveScreen(QStringLiteral("openingplaces_%1_scripts").arg(QString::fromLatin1(c.name)));
    expectCovering(scripts, "the script editor");
}

INSTANTIATE_TEST_SUITE_P(Screens, OpeningPlacesE2E, ::testing::ValuesIn(kOpeningCases),
                         [](const ::testing::TestParamInfo<tOpeningCase>& info) { return std::string(info.param.name); });

}  // namespace
