// Windows that stay on top, on a virtual X display without a window manager: the rule on windows
// made directly on the display, then a real program's window shown and raised beside them.
#include "platform/win/TopmostWindows.h"

#include "testsupport/screen/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::tVirtualDisplay;

// A connection of the test's own to the virtual display, and windows made on it.
class TopmostDisplay {
public:
    explicit TopmostDisplay(const QString& display)
    {
        connection_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        states_ = Atom("_NET_WM_STATE");
        above_ = Atom("_NET_WM_STATE_ABOVE");
        fullScreen_ = Atom("_NET_WM_STATE_FULLSCREEN");
    }
    ~TopmostDisplay() { xcb_disconnect(connection_); }
    TopmostDisplay(const TopmostDisplay&) = delete;
    TopmostDisplay& operator=(const TopmostDisplay&) = delete;

    bool Ready() const { return screen_ != nullptr; }
    xcb_connection_t* Connection() const { return connection_; }

    enum class State { Ordinary, StaysOnTop, FullScreen };

    // A window of one colour at the top of the screen's windows; shown when asked.
    xcb_window_t Make(State state, bool shown, QRect place = QRect(0, 0, 200, 200), std::uint32_t colour = 0,
                      xcb_window_t parent = XCB_WINDOW_NONE)
    {
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, parent ? parent : screen_->root,
                          std::int16_t(place.x()), std::int16_t(place.y()), std::uint16_t(place.width()),
                          std::uint16_t(place.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXEL, &colour);
        if (state != State::Ordinary) {
            const xcb_atom_t value = state == State::StaysOnTop ? above_ : fullScreen_;
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, states_, XCB_ATOM_ATOM, 32, 1, &value);
        }
        if (shown)
            xcb_map_window(connection_, window);
        Sync();
        return window;
    }

    // The screen's windows from the bottom up, of those given.
    std::vector<xcb_window_t> Order(const std::vector<xcb_window_t>& among)
    {
        std::vector<xcb_window_t> order;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr);
        if (!tree)
            return order;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            if (std::find(among.begin(), among.end(), children[i]) != among.end())
                order.push_back(children[i]);
        std::free(tree);
        return order;
    }

    void Destroy(xcb_window_t window) { xcb_destroy_window(connection_, window); }

    // Waits until the server has done all that was asked of it.
    void Sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

private:
    xcb_atom_t Atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_atom_t states_ = XCB_ATOM_NONE;
    xcb_atom_t above_ = XCB_ATOM_NONE;
    xcb_atom_t fullScreen_ = XCB_ATOM_NONE;
};

class TopmostWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!tVirtualDisplay::Available())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(display.Start(640, 480)) << "the virtual display did not start";
        x = std::make_unique<TopmostDisplay>(display.Display());
        ASSERT_TRUE(x->Ready()) << "no connection to the virtual display";
    }

    tVirtualDisplay display;
    std::unique_ptr<TopmostDisplay> x;
};

using State = TopmostDisplay::State;

TEST_F(TopmostWindowsTest, AWindowGoesBelowTheLowestShownWindowThatStaysOnTop)
{
    // Windows in the order they are made (each at the top); 'W' is the one restacked.
    struct Window {
        char name;
        State state;
        bool shown;
    };
    struct Case {
        const char* what;
        std::vector<Window> made;
        bool moved;
        std::string order;  // bottom to top afterwards
    };
    const std::vector<Case> cases = {
        {"over one that stays on top", {{'T', State::StaysOnTop, true}, {'W', State::Ordinary, true}}, true, "WT"},
        {"already below it", {{'W', State::Ordinary, true}, {'T', State::StaysOnTop, true}}, false, "WT"},
        {"not yet shown itself",
         {{'T', State::StaysOnTop, true}, {'W', State::Ordinary, false}},
         true,
         "WT"},
        {"one that stays on top but is hidden does not count",
         {{'T', State::StaysOnTop, false}, {'W', State::Ordinary, true}},
         false,
         "TW"},
        {"below the lowest of several",
         {{'A', State::StaysOnTop, true}, {'W', State::Ordinary, true}, {'B', State::StaysOnTop, true}},
         true,
         "WAB"},
        {"ordinary windows above it stay above",
         {{'T', State::StaysOnTop, true}, {'W', State::Ordinary, true}, {'O', State::Ordinary, true}},
         true,
         "WTO"},
        {"a window that stays on top itself stays",
         {{'T', State::StaysOnTop, true}, {'W', State::StaysOnTop, true}},
         false,
         "TW"},
        {"other states do not count",
         {{'F', State::FullScreen, true}, {'W', State::Ordinary, true}},
         false,
         "FW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<xcb_window_t, char> names;
        std::vector<xcb_window_t> windows;
        xcb_window_t restacked = XCB_WINDOW_NONE;
        for (const Window& w : c.made) {
            const xcb_window_t made = x->Make(w.state, w.shown);
            names[made] = w.name;
            windows.push_back(made);
            if (w.name == 'W')
                restacked = made;
        }
        EXPECT_EQ(win::StackBelowTopmostWindows(x->Connection(), restacked), c.moved);
        x->Sync();
        std::string order;
        for (xcb_window_t w : x->Order(windows))
            order += names[w];
        EXPECT_EQ(order, c.order);
        for (xcb_window_t w : windows)
            x->Destroy(w);
    }
}

TEST_F(TopmostWindowsTest, WindowsInsideOthersAndUnknownWindowsAreLeftAlone)
{
    const xcb_window_t top = x->Make(State::StaysOnTop, true);
    // A window manager's frame holds the window: the manager keeps the order.
    const xcb_window_t frame = x->Make(State::Ordinary, true);
    const xcb_window_t framed = x->Make(State::Ordinary, true, QRect(0, 0, 100, 100), 0, frame);
    EXPECT_FALSE(win::StackBelowTopmostWindows(x->Connection(), framed));
    EXPECT_EQ(x->Order({top, frame}), (std::vector<xcb_window_t>{top, frame}));
    // A window that is gone, and no window at all.
    const xcb_window_t gone = x->Make(State::Ordinary, true);
    x->Destroy(gone);
    x->Sync();
    EXPECT_FALSE(win::StackBelowTopmostWindows(x->Connection(), gone));
    EXPECT_FALSE(win::StackBelowTopmostWindows(x->Connection(), XCB_WINDOW_NONE));
    EXPECT_FALSE(win::StackBelowTopmostWindows(nullptr, top));
    // The connection is still good for what follows.
    EXPECT_EQ(xcb_connection_has_error(x->Connection()), 0);
    EXPECT_TRUE(win::StackBelowTopmostWindows(x->Connection(), frame));
}

// A program's window, shown over a show that stays on top and then raised, never covers it on
// the screen.
TEST_F(TopmostWindowsTest, AProgramsWindowShownAndRaisedStaysBelowTheShow)
{
    const QRect show(100, 100, 200, 150);
    const std::uint32_t red = 0xFF0000;
    const xcb_window_t top = x->Make(State::StaysOnTop, true, show, red);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display.Display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/vln_windowprobe"),
                  {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("400"), QStringLiteral("300"),
                   QStringLiteral("#0000ff")});
    auto readLine = [&] {
        while (!program.canReadLine() && program.waitForReadyRead(30000)) {
        }
        return program.readLine().trimmed();
    };
    const QByteArray shown = readLine();
    ASSERT_TRUE(shown.startsWith("shown ")) << shown.toStdString() << program.readAllStandardError().toStdString();
    const auto window = xcb_window_t(shown.mid(6).toULongLong());
    auto expectShowOnTop = [&](const char* when) {
        SCOPED_TRACE(when);
        x->Sync();
        EXPECT_EQ(x->Order({top, window}), (std::vector<xcb_window_t>{window, top}));
        EXPECT_EQ(display.Pixel(show.center().x(), show.center().y()), red);
        EXPECT_EQ(display.Pixel(20, 20), 0x0000FFu);  // the program's window is on screen beside it
    };
    expectShowOnTop("shown");
    program.write("raise\n");
    EXPECT_EQ(readLine(), QByteArray("raised"));
    expectShowOnTop("raised");
    program.write("quit\n");
    program.closeWriteChannel();
    EXPECT_TRUE(program.waitForFinished(10000));
}

}  // namespace
