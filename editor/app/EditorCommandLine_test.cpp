// The command line: the page-only mode needs the exact word and two ids, "SHOWHIDDEN" is exact,
// "PROXYCONFIG" is taken in any letter case.
#include "editor/app/EditorCommandLine.h"

#include <gtest/gtest.h>

TEST(EditorCommandLine, WordsAndTheirForms)
{
    struct Case {
        QStringList args;  // after the program
        bool pageOnly, showHidden, proxy;
    };
    const Case cases[] = {
        {{}, false, false, false},
        {{"EDITPAGE", "3", "17"}, true, false, false},
        {{"EDITPAGE", "3", "17", "bob", ""}, true, false, false},
        {{"EDITPAGE", "3"}, false, false, false},   // the page id is missing
        {{"editpage", "3", "17"}, false, false, false},
        {{"EditPage", "3", "17"}, false, false, false},
        {{"SHOWHIDDEN"}, false, true, false},
        {{"showhidden"}, false, false, false},
        {{"PROXYCONFIG"}, false, false, true},
        {{"proxyConfig", "EDITPAGE"}, false, false, true},
        {{"x", "EDITPAGE", "3", "17"}, false, false, false},  // only the first word counts
    };
    for (const Case& c : cases) {
        const tEditorCommandLine line = ParseEditorCommandLine(QStringList{"Ardentor"} + c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(line.pageOnly, c.pageOnly) << what;
        EXPECT_EQ(line.showHidden, c.showHidden) << what;
        EXPECT_EQ(line.proxyConfig, c.proxy) << what;
    }
    const tEditorCommandLine page = ParseEditorCommandLine({"Ardentor", "EDITPAGE", "3", "17", "bob"});
    EXPECT_EQ(page.projectId, "3");
    EXPECT_EQ(page.pageId, "17");
    EXPECT_EQ(page.userName, "bob");
}
