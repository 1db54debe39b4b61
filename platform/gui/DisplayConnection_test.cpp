#include "platform/gui/DisplayConnection.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFileInfo>

#include <optional>
#include <vector>

namespace {

// Sets an environment variable (or removes it, for nullopt) for the life of the object.
class tEnvironmentValue {
public:
    tEnvironmentValue(const char* name, std::optional<QByteArray> value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~tEnvironmentValue()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

// A display number that no X server of this machine holds.
QByteArray UnusedDisplay()
{
    int n = 998;
    while (n > 900 && (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                       QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))))
        --n;
    return ':' + QByteArray::number(n);
}

TEST(DisplayConnection, OnlyAnApplicationThatDrawsOnXIsCheckedAndAMissingDisplayIsNamedWithWhy)
{
    const struct {
        std::vector<const char*> args;
        std::optional<QByteArray> platform;  // QT_QPA_PLATFORM
        std::optional<QByteArray> display;
        bool usesX;
        const char* why;  // empty: the display can be opened
    } cases[] = {
        // Qt's own choice here is X.
        {{"Playnor"}, std::nullopt, UnusedDisplay(), true, "no X server answers there"},
        {{"Playnor"}, QByteArray("xcb"), std::nullopt, true, "DISPLAY is not set"},
        {{"Playnor"}, QByteArray("xcb:nomitshm"), UnusedDisplay(), true, "no X server answers there"},
        // The first of a list is the one meant; the argument outranks the environment.
        {{"Playnor"}, QByteArray("offscreen;xcb"), UnusedDisplay(), false, ""},
        {{"Playnor", "-platform", "offscreen"}, QByteArray("xcb"), UnusedDisplay(), false, ""},
        {{"Playnor", "-platform", "xcb"}, QByteArray("offscreen"), UnusedDisplay(), true, "no X server answers there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.platform.value_or("(unset)").constData() << " " << c.args.size());
        tEnvironmentValue platform("QT_QPA_PLATFORM", c.platform);
        tEnvironmentValue display("DISPLAY", c.display);
        std::vector<char*> argv;
        for (const char* arg : c.args)
            argv.push_back(const_cast<char*>(arg));
        argv.push_back(nullptr);
        const int argc = int(c.args.size());
        EXPECT_EQ(platform::ApplicationUsesX(argc, argv.data()), c.usesX);
        QString why = QStringLiteral("stale");
        EXPECT_EQ(platform::CanOpenDisplay(argc, argv.data(), why), *c.why == 0);
        EXPECT_EQ(why, QString::fromLatin1(c.why));
        EXPECT_EQ(platform::DisplayName(), QString::fromLatin1(c.display.value_or(QByteArray())));
    }
}

}  // namespace
