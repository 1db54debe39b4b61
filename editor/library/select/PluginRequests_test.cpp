#include "editor/library/select/PluginRequests.h"

#include "core/plugins/PluginParams.h"
#include "core/plugins/VorlaneMediaType.h"
#include "editor/library/select/EditingContext.h"
#include "editor/library/select/MediaSelector.h"
#include "platform/Paths.h"
#include "platform/win/MessageWindow.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/TestPlugins.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QTimer>

namespace {

using testsupport::TestPlugin;

// The designer's command callback as the editor wires it: GET and CALL go to the dispatcher.
void RequestsCallbackW(std::int32_t media, const char16_t* name, const char16_t* value)
{
    ForwardPluginCommand(FindPluginItem(media), QString::fromUtf16(name), QString::fromUtf16(value));
}

void RequestsCallbackA(std::int32_t media, const char* name, const char* value)
{
    ForwardPluginCommand(FindPluginItem(media), QString::fromUtf8(name), QString::fromUtf8(value));
}

std::int32_t RequestsChooseNothing(const char16_t*, char16_t*, const char16_t*, std::int32_t)
{
    return 0;
}

class PluginRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_ = platform::ExeFolder() + QStringLiteral("RequestMedia/");
        QDir(media_).removeRecursively();
        QDir().mkpath(media_);
        CurrentMediaFolder = media_;
        CurrentHelpersFolder = QStringLiteral("/p/helpers");
        CurrentScriptsFolder = QStringLiteral("/p/scripts/");
        CurrentProjectId = 7;
        PageDesignerHandle = 0;
    }
    void TearDown() override
    {
        SetPageScriptPicker({});
        PageDesignerHandle = 0;
        ClearEditingContext();
    }

    // Loads the plug-in so that each play sends "command|request" through the host's callback,
    // plays it once and returns the variables it was handed.
    QStringList Answers(const QString& command, const QString& request)
    {
        TestPlugin plugin("Full");
        EXPECT_TRUE(plugin.Ok());
        tVorlaneMediaFile item(nullptr, false);
        item.resize(100, 80);
        const QByteArray params = ("SEND:" + command + "|" + request).toUtf8();
        EXPECT_TRUE(item.LoadPlugin(true, plugin.Path(), EncodePluginParams(params), &RequestsCallbackA,
                                    &RequestsCallbackW, &RequestsChooseNothing, media_, true, false));
        plugin.ClearCalls();
        item.Play();
        QStringList answers;
        const QString prefix = QStringLiteral("VlnSetVariableW ") + QString::number(item.MediaHandle()) + u' ';
        for (const QString& line : plugin.Calls())
            if (line.startsWith(prefix))
                answers << line.mid(prefix.size());
        item.ClosePlugin();
        return answers;
    }

    QString media_;
};

TEST_F(PluginRequestsTest, RequestsAreParsedAndAnsweredThroughTheCallback)
{
    QStringList picked;
    SetPageScriptPicker([&picked](bool scripts, const QString& folder, int project, QString& result) {
        picked << QStringLiteral("%1 %2 %3").arg(scripts ? "scripts" : "pages", folder).arg(project);
        result = scripts ? QStringLiteral("Morning.vsc") : QStringLiteral("P-000123");
        return true;
    });
    struct Case {
        const char* command;
        const char* request;
        QStringList answers;
    };
    const Case cases[] = {
        // The command is upper-cased, the variable keeps its case; CALL and GET in any case.
        {"CALL", "X=GetPageID", {"X=P-000123"}},
        {"get", "Folder=GETSCRIPTFOLDER", {"Folder=/p/scripts/"}},
        {"Get", "h=gethelperfolder", {"h=/p/helpers/"}},
        {"CALL", "s=GetScriptFile()", {"s=Morning.vsc"}},
        // Without "=" the whole request is the command, exactly as sent: an empty variable name.
        {"CALL", "GETHELPERFOLDER", {"=/p/helpers/"}},
        {"CALL", "gethelperfolder", {}},
        // Only GET and CALL reach the dispatcher; unknown commands answer nothing.
        {"LOG", "X=GETHELPERFOLDER", {}},
        {"GET", "X=NOSUCHTHING", {}},
        {"GET", "X= GETHELPERFOLDER", {}},
        // No page designer open: the feed helper request fails and answers nothing.
        {"CALL", "r=INVOKERSSCONFIG(1)", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Answers(c.command, c.request), c.answers) << c.command << " " << c.request;
    EXPECT_EQ(picked, (QStringList{"pages  7", "scripts /p/scripts/ 7"}));
}

TEST_F(PluginRequestsTest, FeedHelperRequestSendsTheArgumentAsIsToThePageDesigner)
{
    QList<win::WPARAM> sent;
    win::LRESULT reply = 1;
    win::MessageWindow designer(QStringLiteral("TProductEditor"), QString(), true,
                                [&](win::HWND, win::UINT msg, win::WPARAM wParam, win::LPARAM) -> win::LRESULT {
                                    if (msg != kShowFeedHelperMessage)
                                        return 0;
                                    sent << wParam;
                                    return reply;
                                });
    PageDesignerHandle = designer.Handle();
    ASSERT_NE(PageDesignerHandle, 0u);
    // Blanks after "(" go, a blank before ")" stays and spoils the "1".
    EXPECT_EQ(Answers("CALL", "r=INVOKERSSCONFIG(  1)"), QStringList{"r=1"});
    EXPECT_EQ(Answers("CALL", "r=InvokeRSSConfig(1 )"), QStringList{"r=1"});
    EXPECT_EQ(Answers("CALL", "r=INVOKERSSCONFIG"), QStringList{"r=1"});
    reply = 0;
    EXPECT_EQ(Answers("CALL", "r=INVOKERSSCONFIG(1)"), QStringList{}) << "a failure hands back nothing";
    EXPECT_EQ(sent, (QList<win::WPARAM>{1, 0, 0, 1}));
}

TEST_F(PluginRequestsTest, MultimediaRequestOpensTheSelectorWithCaptionAndExtensions)
{
    for (const char* name : {"a.jpg", "b.png", "c.txt", "d.jpg"}) {
        QFile f(media_ + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString caption;
    QStringList listed;
    testsupport::WhenModalOpens([&](QWidget* modal) {
        auto* selector = qobject_cast<TMediaSelector*>(modal);
        ASSERT_NE(selector, nullptr);
        caption = selector->windowTitle();
        listed = selector->ListedFiles();
        selector->SelectFiles({"a.jpg", "d.jpg"});
        selector->OkButton()->click();
    });
    EXPECT_EQ(Answers("CALL", "Files=GETMULTIMEDIA(Pick pictures|.jpg|.png)"), QStringList{"Files=a.jpg|d.jpg"});
    EXPECT_EQ(caption, "Pick pictures");
    EXPECT_EQ(listed, (QStringList{"a.jpg", "b.png", "d.jpg"}));

    testsupport::WhenModalOpens([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(Answers("CALL", "Files=GETMULTIMEDIA(.jpg)"), QStringList{}) << "Cancel answers nothing";
}

TEST_F(PluginRequestsTest, ComponentsThatAreNoPluginItemsRunTheCommandButGetNoAnswer)
{
    int asked = 0;
    SetPageScriptPicker([&asked](bool, const QString&, int, QString& result) {
        ++asked;
        result = QStringLiteral("x");
        return true;
    });
    QObject stranger;
    HandlePluginRequest(&stranger, QStringLiteral("X=GETPAGEID"));
    HandlePluginRequest(nullptr, QStringLiteral("X=GETPAGEID"));
    EXPECT_EQ(asked, 1);
}

}  // namespace
