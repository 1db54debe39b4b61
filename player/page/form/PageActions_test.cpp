// Clicks, keys and the page's command interpreter, on a page form offscreen.
#include "player/page/form/VorlaneForm.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/plugins/PluginParams.h"
#include "core/plugins/VorlaneMediaType.h"
#include "player/PlayerVariables.h"
#include "player/page/form/PluginItem.h"
#include "player/debug/Toolbox.h"
#include "testsupport/fixtures/TestPlugins.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using testsupport::TestPlugin;

struct tActionsHost {
    QStringList lines;    // "code text"
    QStringList queued;
    QStringList tools;
    QStringList control;  // "send|post message wParam lParam"
    std::vector<quint32> posted;
    qint64 now = 100000;

    tPageFormHost Host()
    {
        tPageFormHost h;
        h.Log = [this](int code, const QString& text) { lines << QString::number(code) + u' ' + text; };
        h.LogVerbose = h.Log;
        h.PostToControl = [this](quint32 m) { posted.push_back(m); };
        h.QueueBarcode = [this](const QString& key) { queued << key; };
        h.Clock = [this] { return now; };
        h.ToolsLine = [this](const QString& line) { tools << line; };
        h.MessageToControl = [this](bool send, quint32 m, quintptr w, qintptr l) {
            control << QStringLiteral("%1 %2 %3 %4").arg(send ? "send" : "post").arg(m).arg(w).arg(l);
        };
        h.AnswerFeedQuery = [](const QString& q) { return q == QLatin1String("TOTAL") ? QStringLiteral("3") : QString(); };
        h.HelpersFolder = [] { return QStringLiteral("/p/helpers/"); };
        h.ScriptsFolder = [] { return QStringLiteral("/p/scripts/"); };
        return h;
    }
};

std::unique_ptr<tDisplayItem> Area(const QString& name, QRect r, int action, const QString& target,
                                   const QString& script = QString())
{
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itText);
    item->SetFileName(QStringLiteral("TEXT:\"Arial\",12,b,0:") + name);
    item->name = name;
    item->x = r.x();
    item->y = r.y();
    item->w = r.width();
    item->h = r.height();
    item->SetClickAction(action);
    item->SetClickTarget(target);
    item->clickEvents.SetText(script);
    return item;
}

// A page of 800 x 600 on a form of half that size, so clicks are scaled into page coordinates.
class PageActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlayerVariables().UserVariables.SetValue(QStringLiteral("empty"), QString());
        PlayerVariables().UserVariables.SetValue(QStringLiteral("colour"), QStringLiteral("blue"));
    }

    TVorlaneFrm& Make(std::vector<std::unique_ptr<tDisplayItem>> items = {}, bool show = false)
    {
        auto page = std::make_unique<tVorlaneProduct>(nullptr);
        page->pageId = QStringLiteral("P1");
        page->title = QStringLiteral("Page one");
        page->width = 800;
        page->height = 600;
        page->time = 30;
        for (auto& item : items)
            page->AddItem(std::move(item));
        page->keyPressEvents.SetText(QStringLiteral("Ctrl+A|$$key=ctrl-a\nF5|$$key=f5\nB|key=no dollars\nnonsense"));
        form = std::make_unique<TVorlaneFrm>(host.Host(), settings);
        form->SetProduct(std::move(page));
        form->SetPreviousPageKey(QStringLiteral("PREV"));
        form->setGeometry(0, 0, 400, 300);
        if (show) {
            form->ShowPage();
            form->SetRunning(true);
            form->SetInputEnabled(true);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        }
        return *form;
    }

    void Click(QPoint pagePoint, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(form.get(), button, {}, pagePoint / 2);
    }

    tActionsHost host;
    tSettingsValues settings;
    std::unique_ptr<TVorlaneFrm> form;
};

TEST_F(PageActions, ClicksGoToTheTopMostItemUnderThePointAndFallThroughOnlyWhereTheyShould)
{
    struct Case {
        const char* what;
        int topAction;
        QString topTarget;
        QString topScript;
        QStringList queued;
        QString variable;  // value of $$clicked afterwards
    } cases[] = {
        {"the item drawn on top takes the click", 1, "TOP", "", {"TOP"}, ""},
        {"a jump target that expands to nothing falls through", 1, "$$empty", "", {"UNDER"}, ""},
        {"a disabled item without a script swallows the click", 0, "", "", {}, ""},
        {"a disabled item runs its click script and stops", 0, "", "$$clicked=yes", {}, "yes"},
        {"return to previous asks for the page shown before", 4, "", "", {"PREV"}, ""},
    };
    for (const Case& c : cases) {
        PlayerVariables().UserVariables.SetValue(QStringLiteral("clicked"), QString());
        host = tActionsHost();
        std::vector<std::unique_ptr<tDisplayItem>> items;
        items.push_back(Area("under", {0, 0, 800, 600}, 1, "UNDER"));
        items.push_back(Area("top", {100, 100, 200, 200}, c.topAction, c.topTarget, c.topScript));
        Make(std::move(items), true);
        Click({150, 150});
        EXPECT_EQ(host.queued, c.queued) << c.what;
        EXPECT_EQ(PlayerVariables().UserVariables.GetValue(QStringLiteral("clicked")), c.variable) << c.what;
    }
}

TEST_F(PageActions, AJumpEndsThePageForClicksAndCarriesTheItemsClickScript)
{
    std::vector<std::unique_ptr<tDisplayItem>> items;
    items.push_back(Area("go", {0, 0, 400, 300}, 1, "NEXT-$$colour", "$$after=1"));
    Make(std::move(items), true);
    Click({500, 500});  // outside every item: nothing
    EXPECT_TRUE(host.queued.isEmpty());
    Click({10, 10});
    EXPECT_EQ(host.queued, QStringList{"NEXT-blue"});
    EXPECT_EQ(form->PendingEventScript().GetText(), QStringLiteral("$$after=1"));
    EXPECT_TRUE(host.lines.contains("999 Interactive area touched (go) - Jump to Page ID: NEXT-blue"));
    Click({10, 10});
    EXPECT_EQ(host.queued.size(), 1) << "a page that asked for another ignores clicks";
    EXPECT_TRUE(host.lines.contains("999 Screen touched but ignored due to page change"));
}

TEST_F(PageActions, FinishAndQuitClicksEndThePageAndRightClicksAreSwallowed)
{
    for (int action : {2, 3}) {
        host = tActionsHost();
        std::vector<std::unique_ptr<tDisplayItem>> items;
        items.push_back(Area("end", {0, 0, 800, 600}, action, ""));
        Make(std::move(items), true);
        EXPECT_TRUE(form->ApplicationEvents1Message(QEvent::MouseButtonPress, Qt::RightButton, {10, 10}, form.get()));
        Click({10, 10}, Qt::RightButton);
        EXPECT_TRUE(host.posted.empty()) << action;
        Click({10, 10});
        EXPECT_EQ(host.posted, std::vector<quint32>{1124}) << action;
        EXPECT_TRUE(form->PageEnding());
    }
}

TEST_F(PageActions, TheAreYouStillTherePageEndsAtTheFirstTouch)
{
    Make({}, true);
    auto page = std::make_unique<tVorlaneProduct>(nullptr);
    page->pageId = QString::fromLatin1(kStillHerePageKey);
    page->width = 800;
    page->height = 600;
    form->SetProduct(std::move(page));
    Click({10, 10});
    Click({10, 10});
    EXPECT_EQ(host.posted, std::vector<quint32>{1126}) << "the page under it comes back, once";
}

TEST_F(PageActions, KeysSetTheVariablesOfTheirShortcutLines)
{
    Make({}, true);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers shift;
        QString value;
    } cases[] = {
        {Qt::Key_A, Qt::ControlModifier, "ctrl-a"},
        {Qt::Key_A, Qt::NoModifier, "unset"},
        {Qt::Key_F5, Qt::NoModifier, "f5"},
        {Qt::Key_F5, Qt::ShiftModifier, "unset"},
        {Qt::Key_B, Qt::NoModifier, "unset"},
    };
    for (const Case& c : cases) {
        PlayerVariables().UserVariables.SetValue(QStringLiteral("key"), QStringLiteral("unset"));
        QTest::keyClick(form.get(), c.key, c.shift);
        EXPECT_EQ(PlayerVariables().UserVariables.GetValue(QStringLiteral("key")), c.value) << int(c.key);
    }
}

TEST_F(PageActions, KeyLinesNameTheirKeysAsStoredKeyNamesWriteThem)
{
    Make({}, true);
    form->Product()->keyPressEvents.SetText(QStringLiteral(
        "PgDn|$$key=pgdn\nBkSp|$$key=bksp\nNum 5|$$key=num5\nEnter|$$key=enter\nshift+tab|$$key=backtab\n"
        "Ctrl+Alt+Del|$$key=cad\nNum +|$$key=numplus\n7|$$key=seven\nPgUp + junk|$$key=junk"));
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers shift;
        const char* value;
    } cases[] = {
        {Qt::Key_PageDown, Qt::NoModifier, "pgdn"},
        {Qt::Key_Backspace, Qt::NoModifier, "bksp"},
        {Qt::Key_5, Qt::KeypadModifier, "num5"},
        {Qt::Key_5, Qt::NoModifier, "unset"},  // the main row's 5 is not the keypad's
        {Qt::Key_Return, Qt::NoModifier, "enter"},
        {Qt::Key_Enter, Qt::KeypadModifier, "enter"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "backtab"},
        {Qt::Key_Delete, Qt::ControlModifier | Qt::AltModifier, "cad"},
        {Qt::Key_Delete, Qt::ControlModifier, "unset"},
        {Qt::Key_Plus, Qt::KeypadModifier, "numplus"},
        {Qt::Key_7, Qt::KeypadModifier, "unset"},  // "7" is the main row's
        {Qt::Key_7, Qt::NoModifier, "seven"},
        {Qt::Key_PageUp, Qt::NoModifier, "unset"},  // a line whose name is no key matches nothing
    };
    for (const Case& c : cases) {
        PlayerVariables().UserVariables.SetValue(QStringLiteral("key"), QStringLiteral("unset"));
        QTest::keyClick(form.get(), c.key, c.shift);
        EXPECT_EQ(PlayerVariables().UserVariables.GetValue(QStringLiteral("key")), QLatin1String(c.value))
            << int(c.key) << " " << int(c.shift);
    }
}

// Clicks on a Flash movie are the movie's own, whichever of the Flash kind's extensions it has.
TEST_F(PageActions, ClicksOnAnyFlashKindOfFileAreLeftToTheMovie)
{
    for (const char* file : {"promo.swf", "promo.spl", "PROMO.MFP", "promo.png"}) {
        SCOPED_TRACE(file);
        host = tActionsHost();
        std::vector<std::unique_ptr<tDisplayItem>> items;
        items.push_back(Area("under", {0, 0, 800, 600}, 1, "UNDER"));
        auto movie = std::make_unique<tDisplayItem>();
        movie->SetItemType(itMedia);
        movie->SetMediaFileName(QString::fromLatin1(file));
        movie->name = QStringLiteral("movie");
        movie->w = 800;
        movie->h = 600;
        movie->depth = 1;
        movie->SetClickAction(1);
        movie->SetClickTarget(QStringLiteral("TARGET"));
        items.push_back(std::move(movie));
        Make(std::move(items));
        // Started without building its items: only the click walk is looked at.
        form->StartMedia();
        form->SetRunning(true);
        form->SetInputEnabled(true);
        form->show();
        form->ApplicationEvents1Message(QEvent::MouseButtonPress, Qt::LeftButton, {10, 10}, form.get());
        const bool flash = QString::fromLatin1(file) != QLatin1String("promo.png");
        EXPECT_EQ(host.queued, flash ? QStringList() : QStringList{"TARGET"});
        EXPECT_EQ(host.lines.contains(QStringLiteral("999 FLASH CLICK: ") + QString::fromLatin1(file)), flash);
    }
}

// The end of a hold is the command "QUIT": its Toolbox line and marker, and nothing when the page
// is already on its way out.
TEST_F(PageActions, TheEndOfAHoldQuitsThePageThroughTheInterpreter)
{
    for (bool alreadyEnding : {false, true}) {
        SCOPED_TRACE(alreadyEnding);
        host = tActionsHost();
        std::vector<bool> marker;
        tPageFormHost h = host.Host();
        h.CancelEventsMarker = [&](bool on) { marker.push_back(on); };
        auto page = std::make_unique<tVorlaneProduct>(nullptr);
        page->pageId = QStringLiteral("P1");
        page->time = 1;
        page->ontimeout = QStringLiteral("15");
        form = std::make_unique<TVorlaneFrm>(h, settings);
        form->SetProduct(std::move(page));
        form->StartMedia();
        host.now += 1500;
        form->PageTimerTimer();
        ASSERT_TRUE(form->HoldPageTimer->isActive());
        if (alreadyEnding)
            form->SWFFSCommand(nullptr, QStringLiteral("JUMP"), QStringLiteral("ELSEWHERE"));
        host.tools.clear();
        marker.clear();
        form->HoldPageTimerTimer();
        EXPECT_FALSE(form->HoldPageTimer->isActive());
        EXPECT_EQ(host.tools, QStringList{"Message: QUIT "});
        EXPECT_EQ(host.posted, alreadyEnding ? std::vector<quint32>{} : std::vector<quint32>{1124});
        EXPECT_EQ(marker, alreadyEnding ? std::vector<bool>{} : std::vector<bool>{true});
        EXPECT_TRUE(form->PageEnding());
    }
}

TEST_F(PageActions, TheInterpretersCommands)
{
    struct Case {
        QString command;
        QString arguments;
        QStringList queued;
        QStringList lines;
        QStringList control;
        std::vector<quint32> posted;
    } cases[] = {
        {"JUMP", "K1", {"K1"}, {}, {}, {}},
        {"jump", "", {}, {}, {}, {}},
        {"JUMP", "$$colour", {"$$colour"}, {}, {}, {}},  // no sender: taken as it is
        {"SCRIPT", "12", {}, {"999 Next script position overwridden to 12"}, {"post 1131 12 12"}, {}},
        {"SCRIPT", "twelve", {}, {}, {}, {}},
        {"EVENT", "opened", {}, {"981 from Page ID P1 - opened"}, {}, {}},
        {"PAGE", "seen", {}, {"982 from Page ID P1 - seen"}, {}, {}},
        {"FINISH", "", {}, {}, {}, {1124}},
        {"BACK", "", {"PREV"}, {}, {}, {}},
        {"QUIT", "", {}, {}, {}, {1124}},
        {"LOG", "977,hello, world", {}, {"977 hello, world"}, {}, {}},
        {"LOG", "x1,hello", {}, {}, {}, {}},
        {"LOG", "70000,wrapped", {}, {"4464 wrapped"}, {}, {}},
        {"ERROR", "978,broken", {}, {"978 broken"}, {}, {1124}},
        {"MONITORKEYS", "0", {}, {}, {"send 1426 0 0"}, {}},
        {"MONITORKEYS", "yes", {}, {}, {"send 1426 1 0"}, {}},
        {"SET", "$$fromset=v1", {}, {}, {}, {}},
        {"GET", "x=GETPAGEID", {}, {}, {}, {}},  // without a sender nothing is answered
    };
    for (const Case& c : cases) {
        host = tActionsHost();
        Make();
        form->SWFFSCommand(nullptr, c.command, c.arguments);
        const QString what = c.command + u' ' + c.arguments;
        EXPECT_EQ(host.queued, c.queued) << what.toStdString();
        EXPECT_EQ(host.lines, c.lines) << what.toStdString();
        EXPECT_EQ(host.control, c.control) << what.toStdString();
        EXPECT_EQ(host.posted, c.posted) << what.toStdString();
        EXPECT_EQ(host.tools.value(0), QStringLiteral("Message: ") + what) << what.toStdString();
    }
    EXPECT_EQ(PlayerVariables().UserVariables.GetValue(QStringLiteral("fromset")), QStringLiteral("v1"));

    host = tActionsHost();
    Make();
    form->SWFFSCommand(nullptr, QStringLiteral("Bogus"), QStringLiteral("a b"));
    EXPECT_EQ(host.tools, (QStringList{"Message: Bogus a b", "Unknown Command: Bogus a b"}));
    form->SWFFSCommand(nullptr, QStringLiteral("FINISH"), QString());
    form->SWFFSCommand(nullptr, QStringLiteral("JUMP"), QStringLiteral("LATE"));
    EXPECT_TRUE(host.queued.isEmpty()) << "an ending page ignores commands";
}

TEST_F(PageActions, ClearRestartsThePagesDisplayTimeAndTheToolboxs)
{
    TTools tools;
    tools.Clock = [this] { return host.now; };
    tools.show();
    Make({}, true);
    host.now += 20000;
    tools.Timer1Timer();
    EXPECT_EQ(tools.Ticker->text(), QStringLiteral("00:20.000"));
    form->SWFFSCommand(nullptr, QStringLiteral("CLEAR"), QString());
    EXPECT_EQ(tools.Ticker->text(), QStringLiteral("00:00.000"));
    host.now += 20000;
    form->PageTimerTimer();
    EXPECT_TRUE(host.posted.empty()) << "20 s of a 30 s page since the clear";
    tools.AddLine(QStringLiteral("later"));
    EXPECT_EQ(tools.Lines().value(0), QStringLiteral("00:20.000 later")) << "the Toolbox's time restarted too";
    host.now += 11000;
    form->PageTimerTimer();
    EXPECT_FALSE(host.posted.empty());
}

// A plug-in item whose panel is hidden (its pictures drawn elsewhere) still hears clicks on its
// place: its windows get a press and a release at the point; a visible panel's windows take
// their clicks themselves.
TEST_F(PageActions, ClicksOnAHiddenPluginItemReachThePluginsWindowsAtThePoint)
{
    TestPlugin plugin("Widget");
    ClearPluginThreadSafetyCache();
    for (bool hidden : {true, false}) {
        std::vector<std::unique_ptr<tDisplayItem>> items;
        items.push_back(Area("plugin", {200, 200, 200, 200}, 5, ""));
        Make(std::move(items), true);
        auto panel = std::make_unique<tVorlaneMediaFile>(form.get(), false);
        panel->setGeometry(100, 100, 100, 100);  // the item's place on the half-size form
        panel->show();
        ASSERT_TRUE(LoadPagePlugin(*panel, plugin.Path(), EncodePluginParams("x"), "/m/"));
        panel->setVisible(!hidden);
        tVorlaneMediaFile* item = panel.get();
        form->Product()->items.front()->control = std::move(panel);
        plugin.ClearCalls();
        Click({250, 260});
        QCoreApplication::processEvents();
        const QStringList clicks = plugin.Calls().filter(QStringLiteral("click "));
        if (hidden) {
            EXPECT_EQ(clicks, (QStringList{"click press 25,30", "click release 25,30"}));
        } else {
            EXPECT_TRUE(clicks.isEmpty()) << clicks.join(u'|').toStdString();
        }
        EXPECT_TRUE(host.queued.isEmpty()) << "a handed-on click is not a click on the page again";
        item->ClosePlugin();
    }
}

TEST_F(PageActions, MediaGetAndCallAnswersIntoTheirOwnVariables)
{
    TestPlugin plugin("Ansi");
    ClearPluginThreadSafetyCache();
    tVorlaneMediaFile panel(nullptr, false);
    ASSERT_TRUE(LoadPagePlugin(panel, plugin.Path(), EncodePluginParams("x"), "/m/"));
    Make();
    const std::int32_t handle = panel.MediaHandle();
    struct Case {
        QString command, arguments, recorded;
    } cases[] = {
        {"GET", "id=GETPAGEID", "id=P1"},
        {"GET", "c=$$colour", "c=blue"},
        {"GET", "h=gethelperfolder", "h=/p/helpers/"},
        {"CALL", "s=GETSCRIPTFOLDER", "s=/p/scripts/"},
        {"CALL", "n=NOFUNCTION", ""},
        {"RSS", "r=TOTAL", "r=3"},
        {"JUMP", "TO-$$colour", ""},
    };
    for (const Case& c : cases) {
        plugin.ClearCalls();
        form->SWFFSCommand(&panel, c.command, c.arguments);
        const QStringList set = plugin.Calls().filter(QStringLiteral("VlnSetVariable"));
        if (c.recorded.isEmpty())
            EXPECT_TRUE(set.isEmpty()) << c.arguments.toStdString();
        else
            EXPECT_EQ(set, QStringList{QStringLiteral("VlnSetVariable %1 %2").arg(handle).arg(c.recorded)})
                << c.arguments.toStdString();
    }
    EXPECT_EQ(host.queued, QStringList{"TO-blue"}) << "a plug-in's jump target is expanded";
}

TEST_F(PageActions, MovieCallsAnswerGetAndPassOtherNamesToTheInterpreter)
{
    Make();
    const QString get = QStringLiteral("<invoke name=\"get\" returntype=\"xml\"><arguments><string>%1</string></arguments></invoke>");
    EXPECT_EQ(form->SWFCall(nullptr, get.arg("GETPAGEID")), QStringLiteral("<string>P1</string>"));
    EXPECT_EQ(form->SWFCall(nullptr, get.arg("$$colour &amp; more")), QStringLiteral("<string>blue &amp; more</string>"));
    EXPECT_EQ(form->SWFCall(nullptr, QStringLiteral("<invoke name=\"log\"><arguments><string>977</string>"
                                                    "<string>,x</string></arguments></invoke>")),
              QString());
    EXPECT_TRUE(host.lines.contains("977 x")) << host.lines.join('\n').toStdString();
    form->SWFCall(nullptr, QStringLiteral("<invoke name=\"odd\"><arguments><string>1</string></arguments></invoke>"));
    EXPECT_TRUE(host.tools.contains("FlashExternal UNKNOWN: ODD 1")) << host.tools.join('\n').toStdString();
    EXPECT_FALSE(host.tools.contains("Message: ODD 1"));
}

TEST_F(PageActions, PluginCommandsFindTheirItemOrSayWhereTheyWent)
{
    Make();
    QStringList toolbox;
    auto line = [&](const QString& text) { toolbox << text; };
    RunPluginCommand(nullptr, 0, nullptr, "LOG", "977,a", line);
    RunPluginCommand(form.get(), 0, nullptr, "LOG", "977,b", line);
    RunPluginCommand(form.get(), 4242, nullptr, "LOG", "977,c", line);
    tVorlaneMediaFile loading(nullptr, false);
    RunPluginCommand(form.get(), 4243, &loading, "LOG", "977,d", line);
    EXPECT_EQ(toolbox, (QStringList{"LOG - Control not found", "LOG - 977,c", "LOG - sent to last vln loaded",
                                    "LOG - 977,d"}));
    EXPECT_EQ(host.lines, (QStringList{"977 b", "977 d"}));
}

TEST_F(PageActions, ATestPluginsCallbackCommandsReachThePageOfItsItem)
{
    TestPlugin plugin("Ansi");
    ClearPluginThreadSafetyCache();
    Make();
    auto* panel = new tVorlaneMediaFile(form.get(), false);
    SetPluginCommandHandler([&](std::int32_t media, tVorlaneMediaFile* loading, const QString& name, const QString& value) {
        RunPluginCommand(form.get(), media, loading, name, value, {});
    });
    ASSERT_TRUE(LoadPagePlugin(*panel, plugin.Path(), EncodePluginParams("SEND:LOG|977,from the plug-in;EVENT|done"), "/m/"));
    panel->Play();
    SetPluginCommandHandler({});
    EXPECT_TRUE(host.lines.contains("977 from the plug-in")) << host.lines.join('\n').toStdString();
    EXPECT_TRUE(host.lines.contains("981 from Page ID P1 - done")) << host.lines.join('\n').toStdString();
}

}  // namespace
