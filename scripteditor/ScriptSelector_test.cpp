// The script editor's main form over a real project on a real vlndb, driven offscreen: the log-in
// rules, the script list and groups, creating, copying, renaming, deleting, removing groups,
// unlocking, previews and drops.
#include "scripteditor/ScriptSelector.h"

#include "core/controls/forms/VSTreeAdv.h"
#include "core/model/base/DatabaseSyncDBEngine.h"
#include "core/model/records/UserSettings.h"
#include "core/model/testdata/ModelDatabase.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/dialogs/ScriptFilename.h"
#include "platform/files/Paths.h"
#include "scripteditor/ScrivaneMain.h"
#include "scripteditor/testdata/ScriptProjectTest.h"
#include "scripts/FileLocks.h"
#include "scripts/VorlaneScriptEngine.h"
#include "platform/gui/MessageBox.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include "testsupport/env/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// The group tree as "name[icon]{children}" for groups, the plain name for script entries.
QString SelDumpNode(TVSTreeAdv* tree, QTreeWidgetItem* node)
{
    // For a group the result is its name followed by its children in braces, such as
    // Shop{A.vls,Inner{C.vls}}. An empty group still gets its braces, so a test can tell "Hall{}",
    // a group that lost its scripts, from a group that is gone.
    QString text = NodeName(tree, node);
    // A script entry ends the recursion here and gets no braces. That is how the expected strings
    // tell a script from an empty group that has the same name.
    if (IsScriptNode(tree, node))
        return text;
    text += QStringLiteral("{");
    for (int i = 0; i < node->childCount(); ++i)
        text += (i ? QStringLiteral(",") : QString()) + SelDumpNode(tree, node->child(i));
    return text + QLatin1Char('}');
}

QString SelDumpTree(TVSTreeAdv* tree)
{
    // The parts follow the tree's present order, so comparing this string checks sorting as well
    // as contents.
    QStringList parts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        parts << SelDumpNode(tree, tree->topLevelItem(i));
    return parts.join(QLatin1Char(' '));
}

QStringList ListColumn(TVSTreeAdv* tree, int column)
{
    // Reads top-level rows only, which suits the flat script list. The texts come in displayed
    // order, so the same call serves the sorting checks.
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(column);
    return texts;
}

QTreeWidgetItem* NodeNamed(TVSTreeAdv* tree, const QString& name, int nth = 0)
{
    // The walk visits a parent before its children, from top to bottom. When a script stands in
    // several groups, nth 0 is the entry nearest the top, and a higher nth reaches the later ones.
    // A name that is not in the tree gives null.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        // nth counts down only on a node whose name matches, because && stops before the decrement
        // otherwise. Asking for nth 1 therefore passes over the first match and returns the
        // second.
        if (NodeName(tree, *it) == name && nth-- == 0)
            return *it;
    }
    return nullptr;
}

void SelectOnly(TVSTreeAdv* tree, const QList<QTreeWidgetItem*>& nodes)
{
    // The old selection goes first, so that the commands under test see exactly these nodes. The
    // first node also becomes the current item, with NoUpdate so that this step leaves the
    // selection alone. An empty list leaves nothing selected. The nodes must not be null, since
    // each is used directly, so a misspelt name in NodeNamed would crash here.
    tree->clearSelection();
    if (!nodes.isEmpty())
        tree->setCurrentItem(nodes.first(), 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* node : nodes)
        node->setSelected(true);
}

class ScriptSelectorTest : public tScriptProjectTest<ModelDatabaseTest> {
protected:
    void SetUp() override
    {
        // The order matters: the model database comes first, then the logins schema, and only then
        // a session that names that schema. The project is made last; the tests use its folder and
        // projectId.
        ModelDatabaseTest::SetUp();
        QString error;
        ASSERT_TRUE(InstallLoginsSchema(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString(), error))
            << error.toStdString();
        logins = std::make_unique<tVorlaneSession>(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString(),
                                                   QStringLiteral("vorlanelogins"));
        ASSERT_NE(logins->GetSQLSession(), nullptr);
        MakeScriptProject(QStringLiteral("selscripts"));
    }

    void WriteScript(const QString& name, const QString& description)
    {
        // What the editor shows as a script's description is the Name stored inside the script,
        // not the file's name. The path is built by plain joining, here and throughout the tests,
        // so folder has to end with a separator. A failed assertion leaves this helper only, and
        // the test that called it runs on.
        tVorlaneScript script;
        script.Name = description;
        ASSERT_TRUE(script.SaveToFile(folder + name));
    }
    void WriteFile(const QString& name, const QByteArray& bytes)
    {
        // Puts raw bytes in place, for files that are not scripts or whose exact text matters,
        // such as a groups file. An existing file of that name is replaced, and the file is closed
        // when the object goes out of scope.
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    int AddUser(const QString& name, const QString& password, bool scriptRight)
    {
        tUserSettings user(logins->GetSQLSession());
        user.Name = name;
        user.SetPassword(password);
        user.GrantAllRights();
        // All rights are granted first and then this one bit is cleared, so a refused log-in of
        // such a user can only come from the missing script right.
        if (!scriptRight)
            user.Rights &= ~UserRights::ScriptEd;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this helper
        // returns the new user's ID.
        EXPECT_TRUE(user.Save()) << user.LastError().toStdString();
        return user.ID;
    }
    QStringList TrailMessages()
    {
        QStringList rows;
        // Sorting by rowid gives the lines in the order they were written. Each becomes
        // "section|message", for example "SCRIPTED|Script Merger Loaded". A query that fails gives
        // a null result, which the loop condition turns into an empty list.
        auto r = logins->GetSQLSession()->Query(QStringLiteral("select section, message from trail order by rowid"));
        for (qint64 i = 0; r && i < r->RowCount(); ++i) {
            r->SetRow(i);
            rows << r->FieldByIndex(0) + u'|' + r->FieldByIndex(1);
        }
        return rows;
    }
    // The form opened by a user of an empty logins database, with its dialogs answered by tests.
    std::unique_ptr<TScriptSelector> OpenForm()
    {
        auto form = std::make_unique<TScriptSelector>();
        // The hooks go in before Open and show, so no real name dialog or player can start and
        // block the test. They write into the fixture's members, so the form must not outlive the
        // fixture. EditScript and RunTool are left for the tests that need them.
        form->AskName = [this](const QString& caption, QString& name) {
            // The name is recorded before it is overwritten, so asked holds what the dialog
            // offered and not what was typed. A test can thus check the suggested name and what is
            // offered after a refusal.
            asked << caption + u'|' + name;
            // Running out of answers counts as Cancel. This also ends a command that keeps asking
            // after refused names, so a test with too few answers fails its checks instead of
            // looping for ever.
            if (answers.isEmpty())
                return false;
            name = answers.takeFirst();
            return true;
        };
        form->ShowPreview = [this](const QString& file, int project) { previews << file + u'|' + QString::number(project); };
        // Any name with an empty password is let in as long as the logins database has no users. A
        // test that adds users first cannot open its form this way and has to call Open itself, as
        // LogInRules does.
        EXPECT_EQ(form->Open(QString::number(projectId), QStringLiteral("anyone"), QString()),
                  TScriptSelector::tOpenResult::Opened);
        form->show();
        return form;
    }
    QStringList Files(const QString& mask = QStringLiteral("*.vls")) const
    {
        // Hidden files are included, so a leftover lock file with a leading dot would show up. The
        // mask ignores case, as Qt does by default, so "*.vls" also finds "c.VLS". The sort does
        // regard case: capitals come before small letters, and a blank comes before a dot.
        return QDir(folder).entryList({mask}, QDir::Files | QDir::Hidden, QDir::Name);
    }

    // The fixture's own session on the logins database, apart from the ones the form opens. Users
    // are added and the audit trail is read through it.
    std::unique_ptr<tVorlaneSession> logins;
    QStringList answers;  // names typed into the name dialog, in turn
    QStringList asked;    // caption|name shown
    // One "file|project id" entry for each call of the preview hook, in the order of the calls.
    QStringList previews;
};

TEST(ScrivaneCommandLine, TheWordThePasswordAndWhereItCameFrom)
{
    // The rows show three rules. The word must be exactly "SCRIPT". A password from the
    // environment wins over one typed as an argument. An invalid command line yields no password
    // at all, even when the environment holds one. Two arguments are already enough to be valid;
    // the password is then empty.
    const struct {
        QStringList arguments;
        QString environment;
        bool valid;
        QString password;
        bool onCommandLine;
    } cases[] = {
        {{"Scrivane", "SCRIPT", "7", "bob", ""}, "fromenv", true, "fromenv", false},
        {{"Scrivane", "script", "7", "bob", ""}, "fromenv", false, "", false},
        {{"Scrivane", "SCRIPTS", "7", "bob", ""}, "", false, "", false},
        {{"Scrivane"}, "", false, "", false},
        {{"Scrivane", "SCRIPT", "7", "bob", "typed"}, "", true, "typed", true},
        {{"Scrivane", "SCRIPT", "7", "bob", "typed"}, "fromenv", true, "fromenv", true},
        {{"Scrivane", "SCRIPT"}, "", true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const tScrivaneCommandLine line = ParseScrivaneCommandLine(c.arguments, c.environment);
        EXPECT_EQ(line.valid, c.valid);
        EXPECT_EQ(IsScrivaneCommandLine(c.arguments), c.valid);
        EXPECT_EQ(line.password, c.password);
        // This flag tells whether a password stood among the arguments, not which one is used:
        // with both "typed" and "fromenv" given, the password is "fromenv" and the flag is still
        // true.
        EXPECT_EQ(line.passwordOnCommandLine, c.onCommandLine);
    }
    // A user name with a blank in it arrives as one argument and must come through whole.
    const tScrivaneCommandLine full = ParseScrivaneCommandLine({"Scrivane", "SCRIPT", "12", "Anna Lind", ""}, "");
    EXPECT_EQ(full.projectId, "12");
    EXPECT_EQ(full.userName, "Anna Lind");
    // Anything but "SCRIPT" ends the program at once.
    EXPECT_EQ(ScrivaneMain({"Scrivane", "script", "1", "x", ""}), 0);
}

TEST_F(ScriptSelectorTest, LogInRules)
{
    WriteScript(QStringLiteral("a.vls"), QStringLiteral("Morning"));
    // An empty logins database lets any name and password in, with every right.
    {
        // This block has to run before AddUser below. The open log-in holds only while the logins
        // database is empty, and it ends with the first user saved.
        TScriptSelector form;
        testsupport::MessageBoxAnswerer boxes;
        EXPECT_EQ(form.Open(QString::number(projectId), QStringLiteral("nobody"), QStringLiteral("whatever")),
                  TScriptSelector::tOpenResult::Opened);
        EXPECT_EQ(form.windowTitle(), "Vorlane Script Editor: Shop");
        EXPECT_EQ(form.HeaderCaption(), "Vorlane Script Editor");
        EXPECT_TRUE(boxes.Asked().isEmpty());
    }
    AddUser(QStringLiteral("alice"), QStringLiteral("Secret"), true);
    AddUser(QStringLiteral("bob"), QStringLiteral("pw"), false);
    // Each row is one attempt with the result and the box it must give; an empty box means that
    // nothing is said. Passwords are compared without regard to case, so "sECRET" opens for
    // "Secret". Only the missing script right is explained to the user in a box, while the other
    // refusals end silently.
    const struct {
        const char* what;
        QString project;
        QString user;
        QString password;
        TScriptSelector::tOpenResult result;
        QString box;
    } cases[] = {
        {"right password", QString::number(projectId), "alice", "Secret", TScriptSelector::tOpenResult::Opened, ""},
        {"password in another case", QString::number(projectId), "alice", "sECRET", TScriptSelector::tOpenResult::Opened, ""},
        {"wrong password", QString::number(projectId), "alice", "Secrets", TScriptSelector::tOpenResult::Terminated, ""},
        {"empty password", QString::number(projectId), "alice", "", TScriptSelector::tOpenResult::Terminated, ""},
        // Users exist: a name that is none of them gets nowhere, not even with an empty password.
        {"unknown user", QString::number(projectId), "mallory", "", TScriptSelector::tOpenResult::Terminated, ""},
        {"no script right", QString::number(projectId), "bob", "pw", TScriptSelector::tOpenResult::NoScriptRight,
         "Error|Your account does not have access rights to edit scripts."},
        {"project id not a number", "seven", "alice", "Secret", TScriptSelector::tOpenResult::Terminated, ""},
        {"no such project", QString::number(projectId + 100), "alice", "Secret", TScriptSelector::tOpenResult::Terminated, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The groups file of the previous round must go, or the check at the end of this round
        // could find a file that another form wrote.
        QFile::remove(folder + "scripts.sfs");
        testsupport::MessageBoxAnswerer boxes;
        {
            TScriptSelector form;
            EXPECT_EQ(form.Open(c.project, c.user, c.password), c.result);
            form.done(QDialog::Rejected);
        }
        // The boxes are joined into one string so that silence compares equal to the empty text in
        // the table, and a single box to "caption|text". An unexpected second box would make the
        // comparison fail as well.
        QStringList said;
        for (const auto& q : boxes.Asked())
            said << q.caption + u'|' + q.text;
        EXPECT_EQ(said.join(u'\n'), c.box);
        // Only a form that opened writes the groups file when it goes.
        EXPECT_EQ(QFile::exists(folder + "scripts.sfs"), c.result == TScriptSelector::tOpenResult::Opened);
    }
}

TEST_F(ScriptSelectorTest, ListsScriptsWithDescriptionsAndGroups)
{
    // The scripts are written out of name order, so the sorted list below cannot come from the
    // order of creation. The third one has its extension in capitals and must still be listed,
    // while notes.txt must not.
    WriteScript(QStringLiteral("b.vls"), QStringLiteral("Evening"));
    WriteScript(QStringLiteral("a.vls"), QStringLiteral("Morning"));
    WriteScript(QStringLiteral("c.VLS"), QStringLiteral("Upper"));
    WriteFile(QStringLiteral("notes.txt"), "x");
    // In this file a group has folder "0" and a script entry "-1", and parent names the group that
    // holds the entry. gone.vls has no script file behind it, and a.vls and c.VLS are named
    // nowhere, so one load covers both a stale entry and ungrouped scripts.
    WriteFile(QStringLiteral("scripts.sfs"),
              "<xml>\r\n"
              " <node><name parent=\"\" image=\"7\" folder=\"0\">Ungrouped</name></node>\r\n"
              " <node><name parent=\"\" image=\"2\" folder=\"0\">Shop</name></node>\r\n"
              " <node><name parent=\"Shop\" image=\"0\" folder=\"-1\">b.vls</name></node>\r\n"
              " <node><name parent=\"Shop\" image=\"0\" folder=\"-1\">gone.vls</name></node>\r\n"
              "</xml>\r\n");
    auto form = OpenForm();
    TVSTreeAdv* list = form->vtScript();
    EXPECT_EQ(ListColumn(list, 0), (QStringList{"a.vls", "b.vls", "c.VLS"}));
    EXPECT_EQ(ListColumn(list, 1), (QStringList{"Morning", "Evening", "Upper"}));
    // The stale gone.vls has been dropped from Shop, and the two scripts that no group names have
    // gathered under Ungrouped.
    EXPECT_EQ(SelDumpTree(form->vtGroup()), "Ungrouped{a.vls,c.VLS} Shop{b.vls}");
    // A script entry shows its script's description; a group shows none.
    EXPECT_EQ(NodeNamed(form->vtGroup(), "b.vls")->text(1), "Evening");
    EXPECT_EQ(NodeNamed(form->vtGroup(), "Shop")->text(1), "");
    EXPECT_EQ(list->headerItem()->text(0), "File Name");
    EXPECT_EQ(list->headerItem()->text(1), "Script Description");
    // Odd rows of the list are pale blue.
    EXPECT_EQ(list->topLevelItem(1)->background(0).color(), QColor(0xEC, 0xEC, 0xFF));
    EXPECT_EQ(list->topLevelItem(0)->background(0).color(), QColor(Qt::white));
    // The cache of script names is written beside the scripts.
    EXPECT_TRUE(QFile::exists(folder + "_scriptcachedata.dat"));
    // A click on a header sorts; a second click on it reverses.
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {},
                      QPoint(list->header()->sectionViewportPosition(1) + 5, 5));
    // The list stood sorted by file name, so the first click on the other column sorts it upwards
    // by description. Only a second click on that same column turns the order round.
    EXPECT_EQ(ListColumn(list, 1), (QStringList{"Evening", "Morning", "Upper"}));
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {},
                      QPoint(list->header()->sectionViewportPosition(1) + 5, 5));
    EXPECT_EQ(ListColumn(list, 1), (QStringList{"Upper", "Morning", "Evening"}));
}

// The descriptions come from the cache of script names at the next opening: one that holds a
// line break, or what reads as an escape, is listed as the script holds it both times.
TEST_F(ScriptSelectorTest, DescriptionsWithLineBreaksAreListedTheSameFromTheCache)
{
    // "%41" would decode to "A" in percent notation. If the cache unescaped the text without
    // having escaped it, the second opening would list "50A off". The line break checks that one
    // description cannot spill over into the next entry of the cache.
    WriteScript(QStringLiteral("a.vls"), QStringLiteral("Morning\nmenu"));
    WriteScript(QStringLiteral("b.vls"), QStringLiteral("50%41 off\r\n"));
    const QStringList expected = {"Morning\nmenu", "50%41 off\r\n"};
    for (const char* opening : {"first opening", "second opening"}) {
        SCOPED_TRACE(opening);
        // The form is destroyed at the end of each round, so the second opening is a new form that
        // takes nothing from the first but the files in the scripts folder.
        auto form = OpenForm();
        EXPECT_EQ(ListColumn(form->vtScript(), 1), expected);
    }
}

// Both lists compare names without regard to case from the start; each click on the group tree's
// header turns its order round, with Ungrouped first either way.
TEST_F(ScriptSelectorTest, NamesSortWithoutRegardToCaseAndTheGroupHeaderReverses)
{
    // With plain character order "Beta.vls" would come before "alpha.vls", because capital B (66)
    // is smaller than small a (97). The mixed case in these names is what makes the check tell the
    // two orders apart.
    WriteScript(QStringLiteral("Beta.vls"), QStringLiteral("Two"));
    WriteScript(QStringLiteral("alpha.vls"), QStringLiteral("One"));
    WriteScript(QStringLiteral("gamma.vls"), QStringLiteral("Three"));
    WriteFile(QStringLiteral("scripts.sfs"),
              "<xml>\r\n"
              " <node><name parent=\"\" image=\"7\" folder=\"0\">Ungrouped</name></node>\r\n"
              " <node><name parent=\"\" image=\"2\" folder=\"0\">zoo</name></node>\r\n"
              " <node><name parent=\"\" image=\"3\" folder=\"0\">Apple</name></node>\r\n"
              " <node><name parent=\"Apple\" image=\"0\" folder=\"-1\">gamma.vls</name></node>\r\n"
              " <node><name parent=\"Apple\" image=\"0\" folder=\"-1\">Beta.vls</name></node>\r\n"
              "</xml>\r\n");
    auto form = OpenForm();
    EXPECT_EQ(ListColumn(form->vtScript(), 0), (QStringList{"alpha.vls", "Beta.vls", "gamma.vls"}));
    TVSTreeAdv* groups = form->vtGroup();
    // The file named zoo before Apple and gamma before Beta, so this order comes from the form's
    // own sorting and not from the file. alpha.vls, which the file does not mention, stands under
    // Ungrouped.
    EXPECT_EQ(SelDumpTree(groups), "Ungrouped{alpha.vls} Apple{Beta.vls,gamma.vls} zoo{}");
    auto clickHeader = [&] {
        QTest::mouseClick(groups->header()->viewport(), Qt::LeftButton, {},
                          QPoint(groups->header()->sectionViewportPosition(0) + 5, 5));
    };
    clickHeader();
    // The order turns round on both levels, among the groups and among the scripts inside Apple.
    // Ungrouped is held out of the sort and keeps its first place.
    EXPECT_EQ(SelDumpTree(groups), "Ungrouped{alpha.vls} zoo{} Apple{gamma.vls,Beta.vls}");
    EXPECT_EQ(groups->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    clickHeader();
    EXPECT_EQ(SelDumpTree(groups), "Ungrouped{alpha.vls} Apple{Beta.vls,gamma.vls} zoo{}");
    EXPECT_EQ(groups->header()->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(ScriptSelectorTest, CreatingAScriptAppendsOrKeepsTheExtension)
{
    WriteScript(QStringLiteral("taken.vls"), QStringLiteral("Taken"));
    // In each row all typed names but the last are refused, and boxes holds one text for each
    // refusal. A refused name leads back to the dialog, so "taken" followed by "fresh" ends in one
    // box and the file fresh.vls.
    const struct {
        QStringList typed;  // typed in turn; the last one wins
        QString file;
        QStringList boxes;
    } cases[] = {
        {{"news"}, "news.vls", {}},
        {{"Shop.VLS"}, "Shop.VLS", {}},
        {{"taken", "fresh"}, "fresh.vls", {"A script with this name already exists.  Please use a different filename"}},
        {{"../escape", "inside"}, "inside.vls", {"A script name cannot name a folder.  Please use a different filename"}},
        // Blanks at the ends are no part of the name, with or without the extension typed.
        {{" lead.vls"}, "lead.vls", {}},
        {{"  trail  "}, "trail.vls", {}},
        {{" taken ", "fresh2"}, "fresh2.vls", {"A script with this name already exists.  Please use a different filename"}},
    };
    // The scripts folder is not emptied between the rounds, so files made by earlier rows are
    // still there. A new row needs a file name that no row before it has used; hence fresh2 after
    // fresh.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        auto form = OpenForm();
        QString edited;
        form->EditScript = [&](const QString& path, QString& description) {
            edited = path;
            description = QStringLiteral("Edited");
            return true;
        };
        testsupport::MessageBoxAnswerer boxes;
        answers = c.typed;
        form->CreateNewScript();
        QStringList said;
        for (const auto& q : boxes.Asked())
            said << q.text;
        EXPECT_EQ(said, c.boxes);
        ASSERT_TRUE(QFile::exists(folder + c.file));
        EXPECT_FALSE(QFile::exists(QDir::cleanPath(folder + "../escape.vls")));
        tVorlaneScript script;
        ASSERT_TRUE(script.LoadFromFile(folder + c.file));
        // The new script is already saved under its first description when the editor opens. For
        // "news" that description starts with "news (created on ", the file name without its
        // extension.
        EXPECT_TRUE(script.Name.startsWith(QFileInfo(c.file).completeBaseName() + " (created on ")) << script.Name.toStdString();
        EXPECT_EQ(script.InfiniteReplacement, 120);
        EXPECT_FALSE(script.InfinitePagesAllowed);
        // It opens for editing at once, and the groups file has it under Ungrouped.
        EXPECT_EQ(edited, folder + c.file);
        // The list takes the description that the editor handed back, without reading the file
        // again. The file itself still holds the "created on" text.
        EXPECT_EQ(form->DescriptionOf(c.file), "Edited");
        QFile groups(folder + "scripts.sfs");
        ASSERT_TRUE(groups.open(QIODevice::ReadOnly));
        // The form is still open at this point, so creating a script must itself write the groups
        // file and not leave that to the closing.
        EXPECT_TRUE(groups.readAll().contains("parent=\"Ungrouped\" image=\"0\" folder=\"-1\">" + c.file.toUtf8()));
        EXPECT_TRUE(TrailMessages().contains("SCRIPTED|Script with name \"" + c.file + "\" created"));
        EXPECT_TRUE(TrailMessages().contains("SCRIPTED|Script \"" + c.file + "\" was edited"));
        // Read again as after a restart, the script is listed by that name with its own description.
        auto again = OpenForm();
        EXPECT_TRUE(again->DescriptionOf(c.file).startsWith(QFileInfo(c.file).completeBaseName() + " (created on "))
            << again->DescriptionOf(c.file).toStdString();
    }
    // Cancel creates nothing.
    auto form = OpenForm();
    const QStringList before = Files();
    // With no answers left the name hook returns false, which stands for Cancel.
    answers.clear();
    form->CreateNewScript();
    EXPECT_EQ(Files(), before);
}

TEST_F(ScriptSelectorTest, CopyingSeveralScriptsNamesTheCopiesWithoutAsking)
{
    WriteScript(QStringLiteral("A.vls"), QStringLiteral("Alpha"));
    WriteScript(QStringLiteral("B.vls"), QStringLiteral("Beta"));
    WriteScript(QStringLiteral("Copy of A.vls"), QStringLiteral("Alpha copy"));
    auto form = OpenForm();
    TVSTreeAdv* list = form->vtScript();
    // A's natural copy name is already taken by the third script, which is itself chosen for
    // copying. That covers both the numbering of a taken name and a copy of a copy.
    SelectOnly(list, {NodeNamed(list, "A.vls"), NodeNamed(list, "B.vls"), NodeNamed(list, "Copy of A.vls")});
    form->CopySelectedScripts(list);
    EXPECT_TRUE(asked.isEmpty());
    // "Copy of A.vls" exists, so the copy of A becomes "Copy of A (1).vls". It is listed before
    // "Copy of A.vls" because the blank sorts before the dot.
    EXPECT_EQ(Files(), (QStringList{"A.vls", "B.vls", "Copy of A (1).vls", "Copy of A.vls", "Copy of B.vls",
                                    "Copy of Copy of A.vls"}));
    EXPECT_EQ(ListColumn(list, 0), (QStringList{"A.vls", "B.vls", "Copy of A (1).vls", "Copy of A.vls",
                                                "Copy of B.vls", "Copy of Copy of A.vls"}));
    EXPECT_TRUE(TrailMessages().contains("SCRIPTED|Copying script \"Copy of A (1)\" created"));
    QFile copy(folder + "Copy of B.vls");
    QFile original(folder + "B.vls");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    // The copy is compared byte for byte, so its stored description stays that of the original
    // although its file name differs.
    EXPECT_EQ(copy.readAll(), original.readAll());
    EXPECT_EQ(SelDumpTree(form->vtGroup()), "Ungrouped{A.vls,B.vls,Copy of A (1).vls,Copy of A.vls,Copy of B.vls,"
                                            "Copy of Copy of A.vls}");
}

TEST_F(ScriptSelectorTest, CopyingFromTheGroupTreeSkipsGroupsAndAsksForOneName)
{
    WriteScript(QStringLiteral("A.vls"), QStringLiteral("Alpha"));
    WriteScript(QStringLiteral("B.vls"), QStringLiteral("Beta"));
    auto form = OpenForm();
    TVSTreeAdv* tree = form->vtGroup();
    QTreeWidgetItem* shop = form->Groups().AddGroupNode(nullptr, QStringLiteral("Shop"), 2);
    form->Groups().AddScriptEntry(shop, QStringLiteral("B.vls"));
    // A group and a script entry: only the script is copied, and with two nodes chosen no name is asked.
    SelectOnly(tree, {shop, NodeNamed(tree, "A.vls")});
    form->CopySelectedScripts(tree);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(Files(), (QStringList{"A.vls", "B.vls", "Copy of A.vls"}));

    // One script entry: the dialog offers "Copy of" its name; a name that is taken is refused and asked again.
    testsupport::MessageBoxAnswerer boxes;
    SelectOnly(tree, {NodeNamed(tree, "B.vls")});
    // "A" is taken and gives the one box below; " Second " is then accepted without its blanks.
    answers = QStringList{"A", " Second "};
    form->CopySelectedScripts(tree);
    // The second prompt offers "A", the name just refused, so that the user can correct it. The
    // "Copy of" suggestion is made only for the first prompt.
    EXPECT_EQ(asked, (QStringList{"Copy Script \"B\" To...|Copy of B", "Copy Script \"B\" To...|A"}));
    ASSERT_EQ(boxes.Asked().size(), 1);
    EXPECT_EQ(boxes.Asked()[0].text, "A script with this filename already exists!");
    EXPECT_EQ(Files(), (QStringList{"A.vls", "B.vls", "Copy of A.vls", "Second.vls"}));
}

TEST_F(ScriptSelectorTest, RenamingMovesTheFileAndEveryEntryButNeverOverAnotherScript)
{
    WriteScript(QStringLiteral("A.vls"), QStringLiteral("Alpha"));
    WriteScript(QStringLiteral("B.vls"), QStringLiteral("Beta"));
    auto form = OpenForm();
    TVSTreeAdv* tree = form->vtGroup();
    QTreeWidgetItem* shop = form->Groups().AddGroupNode(nullptr, QStringLiteral("Shop"), 2);
    form->Groups().AddScriptEntry(shop, QStringLiteral("A.vls"));
    QTreeWidgetItem* hall = form->Groups().AddGroupNode(nullptr, QStringLiteral("Hall"), 3);
    form->Groups().AddScriptEntry(hall, QStringLiteral("A.vls"));
    // Adding entries by hand does not by itself settle what belongs under Ungrouped. The sync
    // compares the tree with the script list and takes out of Ungrouped what now stands in another
    // group.
    form->Groups().SyncGroupTree(form->ScriptNames());

    testsupport::MessageBoxAnswerer boxes;
    SelectOnly(tree, {NodeNamed(tree, "A.vls")});
    answers = QStringList{"B"};
    form->RenameSelectedScript(tree);
    ASSERT_EQ(boxes.Asked().size(), 1);
    EXPECT_EQ(boxes.Asked()[0].text, "Error renaming the script.  Script already exists.");
    EXPECT_EQ(boxes.Asked()[0].caption, "Script exists");
    // Both files are loaded and their descriptions compared, because a rename that had overwritten
    // B would still leave a file of that name.
    tVorlaneScript a;
    ASSERT_TRUE(a.LoadFromFile(folder + "A.vls"));
    EXPECT_EQ(a.Name, "Alpha");
    tVorlaneScript b;
    ASSERT_TRUE(b.LoadFromFile(folder + "B.vls"));
    EXPECT_EQ(b.Name, "Beta");

    // The refused rename left A's entry selected, so the second attempt works on it without a new
    // selection.
    answers = QStringList{"C"};
    form->RenameSelectedScript(tree);
    EXPECT_EQ(asked.last(), "Rename Script \"A\" To...|A");
    EXPECT_EQ(Files(), (QStringList{"B.vls", "C.vls"}));
    // Only one entry of A was selected, but the entries in Hall and Shop both follow the file to
    // its new name. An entry left with the old name would point to a script that no longer exists.
    EXPECT_EQ(SelDumpTree(tree), "Ungrouped{B.vls} Hall{C.vls} Shop{C.vls}");
    EXPECT_EQ(NodeNamed(tree, "C.vls")->text(1), "Alpha");
    // A new name is taken without the blanks at its ends.
    SelectOnly(tree, {NodeNamed(tree, "C.vls")});
    answers = QStringList{" D "};
    form->RenameSelectedScript(tree);
    EXPECT_EQ(Files(), (QStringList{"B.vls", "D.vls"}));
    EXPECT_EQ(SelDumpTree(tree), "Ungrouped{B.vls} Hall{D.vls} Shop{D.vls}");

    // Two chosen: one at a time only.
    SelectOnly(form->vtScript(), {form->vtScript()->topLevelItem(0), form->vtScript()->topLevelItem(1)});
    form->RenameSelectedScript(form->vtScript());
    EXPECT_EQ(boxes.Asked().last().text, "Error, you can only rename one script at a time.");
}

TEST_F(ScriptSelectorTest, DeletingAScriptTakesItOutOfEveryGroup)
{
    WriteScript(QStringLiteral("A.vls"), QStringLiteral("Alpha"));
    WriteScript(QStringLiteral("B.vls"), QStringLiteral("Beta"));
    // A leftover temporary file beside the script; deleting A must take it along.
    WriteFile(QStringLiteral("A.vls.temp"), "half");
    auto form = OpenForm();
    QTreeWidgetItem* shop = form->Groups().AddGroupNode(nullptr, QStringLiteral("Shop"), 2);
    form->Groups().AddScriptEntry(shop, QStringLiteral("A.vls"));
    QTreeWidgetItem* hall = form->Groups().AddGroupNode(nullptr, QStringLiteral("Hall"), 3);
    form->Groups().AddScriptEntry(hall, QStringLiteral("A.vls"));
    form->Groups().SyncGroupTree(form->ScriptNames());
    EXPECT_EQ(SelDumpTree(form->vtGroup()), "Ungrouped{B.vls} Hall{A.vls} Shop{A.vls}");

    TVSTreeAdv* list = form->vtScript();
    SelectOnly(list, {NodeNamed(list, "A.vls")});
    {
        // The answerer lives in a block of its own, so its Cancel is gone before the next one,
        // which answers OK, is set up.
        testsupport::MessageBoxAnswerer cancel({platform::IDCANCEL});
        form->DeleteSelectedScripts();
        EXPECT_EQ(cancel.Asked()[0].text, "Delete selected scripts? Are you sure?");
        EXPECT_TRUE(QFile::exists(folder + "A.vls"));
    }
    testsupport::MessageBoxAnswerer ok({platform::IDOK});
    form->DeleteSelectedScripts();
    EXPECT_EQ(Files(), QStringList{"B.vls"});
    EXPECT_FALSE(QFile::exists(folder + "A.vls.temp"));
    // The groups that held only the deleted script stay in the tree, empty.
    EXPECT_EQ(SelDumpTree(form->vtGroup()), "Ungrouped{B.vls} Hall{} Shop{}");
    EXPECT_EQ(ListColumn(list, 0), QStringList{"B.vls"});
    EXPECT_TRUE(TrailMessages().contains("SCRIPTED|Script \"A.vls\" was deleted"));
}

TEST_F(ScriptSelectorTest, AScriptOpenInAnotherEditorIsNotDeleted)
{
    WriteScript(QStringLiteral("A.vls"), QStringLiteral("Alpha"));
    WriteScript(QStringLiteral("B.vls"), QStringLiteral("Beta"));
    // Another editor has A open: it holds A's lock.
    QString holder;
    ASSERT_TRUE(TakeFileLock(folder + "A.vls", QStringLiteral("Eve"), holder));
    auto form = OpenForm();
    TVSTreeAdv* list = form->vtScript();
    SelectOnly(list, {NodeNamed(list, "A.vls"), NodeNamed(list, "B.vls")});
    // The first answer confirms the question, and the second closes the box about the locked
    // script.
    testsupport::MessageBoxAnswerer boxes({platform::IDOK, platform::IDOK});
    form->DeleteSelectedScripts();
    ASSERT_EQ(boxes.Asked().size(), 2);
    EXPECT_EQ(boxes.Asked()[1].text, "Unable to delete this script.  Please ensure it is not in use\r\n"
                                     "This script is currently in use and locked by Eve");
    // A comes first in the selection and is refused, yet B after it is still deleted: one locked
    // script does not stop the rest.
    EXPECT_EQ(Files(), QStringList{"A.vls"}) << "the script not locked is deleted";
    EXPECT_EQ(ListColumn(list, 0), QStringList{"A.vls"});
    EXPECT_TRUE(QFile::exists(folder + "A.vls.lock")) << "the other editor keeps its lock";
    EXPECT_FALSE(QFile::exists(folder + "B.vls.lock")) << "the lock taken for the delete is given back";
    // The test took this lock itself, so it gives it back; the form must not have done so.
    ReleaseFileLock(folder + "A.vls");
}

TEST_F(ScriptSelectorTest, RemovingAGroupPutsItsScriptsBackUnderUngrouped)
{
    for (const char* name : {"A.vls", "B.vls", "C.vls"})
        WriteScript(QString::fromLatin1(name), QStringLiteral("x"));
    auto form = OpenForm();
    TVSTreeAdv* tree = form->vtGroup();
    QTreeWidgetItem* shop = form->Groups().AddGroupNode(nullptr, QStringLiteral("Shop"), 2);
    form->Groups().AddScriptEntry(shop, QStringLiteral("A.vls"));
    form->Groups().AddScriptEntry(shop, QStringLiteral("B.vls"));
    QTreeWidgetItem* inner = form->Groups().AddGroupNode(shop, QStringLiteral("Inner"), 1);
    form->Groups().AddScriptEntry(inner, QStringLiteral("C.vls"));
    QTreeWidgetItem* hall = form->Groups().AddGroupNode(nullptr, QStringLiteral("Hall"), 3);
    form->Groups().AddScriptEntry(hall, QStringLiteral("B.vls"));
    form->Groups().SyncGroupTree(form->ScriptNames());
    // B.vls stands in two groups and C.vls in a nested one, which gives the removals below three
    // different cases.
    ASSERT_EQ(SelDumpTree(tree), "Ungrouped{} Hall{B.vls} Shop{A.vls,B.vls,Inner{C.vls}}");

    // Ungrouped stays whatever is chosen with it; a node and its own sub-group go together.
    SelectOnly(tree, {form->Groups().Ungrouped(), shop, inner});
    form->RemoveSelectedEntries();
    // A and C had no other group and go back under Ungrouped. B does not, since Hall still holds
    // it. Inner was selected together with its parent Shop, so the removal has to cope with a node
    // that goes away with its parent.
    EXPECT_EQ(SelDumpTree(tree), "Ungrouped{A.vls,C.vls} Hall{B.vls}");
    EXPECT_EQ(Files(), (QStringList{"A.vls", "B.vls", "C.vls"})) << "no file is touched";

    // The menu's "Remove" asks first; "Remove All Groups" asks twice.
    testsupport::MessageBoxAnswerer boxes({platform::IDYES, platform::IDNO});
    // Yes to the first question and No to the second must leave the tree as it was.
    form->RemoveAllGroups();
    EXPECT_EQ(SelDumpTree(tree), "Ungrouped{A.vls,C.vls} Hall{B.vls}");
    EXPECT_EQ(boxes.Asked().size(), 2);
    testsupport::MessageBoxAnswerer yes({platform::IDYES, platform::IDYES});
    form->RemoveAllGroups();
    // Hall was the last group to hold B, so only now does B return to Ungrouped.
    EXPECT_EQ(SelDumpTree(tree), "Ungrouped{A.vls,B.vls,C.vls}");
    EXPECT_EQ(yes.Asked()[1].text, "Are you realy sure? All Groups will be deleted!");
}

TEST_F(ScriptSelectorTest, UnlockDeletesOnlyTheEditorsHiddenLockFiles)
{
    WriteScript(QStringLiteral("A.vls"), QStringLiteral("Alpha"));
    WriteScript(QStringLiteral("B.vls"), QStringLiteral("Beta"));
    QString holder;
    ASSERT_TRUE(TakeFileLock(folder + "A.vls", QStringLiteral("Anna"), holder));
    ASSERT_TRUE(TakeFileLock(folder + "B.vls", QStringLiteral("Bo"), holder));
    // This file and the next two probe the limits of what unlocking deletes: an ordinary file with
    // the lock extension stays, a dotted name with the extension in capitals goes, and a longer
    // extension stays.
    WriteFile(QStringLiteral("visible.lock"), "someone's own file");
    WriteFile(QStringLiteral(".dotted.LOCK"), "hidden by its name");
    WriteFile(QStringLiteral("locked.lockx"), "");
    auto form = OpenForm();
    testsupport::MessageBoxAnswerer boxes({platform::IDOK, platform::IDOK});
    // Shift, Alt and Ctrl held on the "Edit Script..." button.
    QTest::mousePress(form->btnEdit(), Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    QTest::mouseRelease(form->btnEdit(), Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    ASSERT_EQ(boxes.Asked().size(), 2);
    EXPECT_EQ(boxes.Asked()[0].text, "Unlock all locked scripts? Are you sure?");
    // The three are the locks of A and B and the file ".dotted.LOCK".
    EXPECT_EQ(boxes.Asked()[1].text, "3 scripts(s) unlocked successfully.");
    // No scripts.sfs is listed because this form has not been closed and nothing so far has made
    // it write its groups.
    EXPECT_EQ(Files(QStringLiteral("*")),
              (QStringList{"A.vls", "B.vls", "_scriptcachedata.dat", "locked.lockx", "visible.lock"}));
    EXPECT_TRUE(TrailMessages().contains("SCRIPTED|3 scripts(s) unlocked!"));
    // Without all three keys the click only edits.
    testsupport::MessageBoxAnswerer none;
    QTest::mousePress(form->btnEdit(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
    QTest::mouseRelease(form->btnEdit(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
    // The click may bring up other boxes, since nothing is selected to edit. So the check bars
    // only the unlocking question and does not count the boxes.
    for (const auto& q : none.Asked())
        EXPECT_NE(q.caption, "Unlock");
}

TEST_F(ScriptSelectorTest, PreviewAndEditActOnOneScriptOfTheActiveTree)
{
    WriteScript(QStringLiteral("A.vls"), QStringLiteral("Alpha"));
    WriteScript(QStringLiteral("B.vls"), QStringLiteral("Beta"));
    auto form = OpenForm();
    TVSTreeAdv* tree = form->vtGroup();
    EXPECT_TRUE(form->ActiveTreeIsGroups());
    testsupport::MessageBoxAnswerer boxes;
    // Nothing chosen: nothing happens; a group: nothing either.
    form->PreviewSelectedScript();
    SelectOnly(tree, {form->Groups().Ungrouped()});
    form->PreviewSelectedScript();
    EXPECT_TRUE(previews.isEmpty());
    SelectOnly(tree, {NodeNamed(tree, "B.vls")});
    form->PreviewSelectedScript();
    EXPECT_EQ(previews, QStringList{"B.vls|" + QString::number(projectId)});
    EXPECT_TRUE(form->isVisible()) << "back after the preview";
    EXPECT_TRUE(TrailMessages().contains("SCRIPTED|Script \"B.vls\" was previewed"));

    // Two chosen: the buttons that act on one are off, and the commands say why.
    SelectOnly(tree, {NodeNamed(tree, "A.vls"), NodeNamed(tree, "B.vls")});
    EXPECT_FALSE(form->btnEdit()->isEnabled());
    EXPECT_FALSE(form->btnPreview()->isEnabled());
    // The commands are called directly, past the disabled buttons. They check the number of chosen
    // nodes themselves, because menus and trees can reach them too.
    form->PreviewSelectedScript();
    form->EditFocusedItem(tree);
    ASSERT_EQ(boxes.Asked().size(), 2);
    EXPECT_EQ(boxes.Asked()[0].text, "Error, only one script can be previewed at a time");
    EXPECT_EQ(boxes.Asked()[1].text, "Error, you can only edit one script/group at a time.");
    // The script list becomes the active tree when it takes the focus: its one selection counts.
    SelectOnly(form->vtScript(), {form->vtScript()->topLevelItem(0)});
    // The focus change is made by hand here. The buttons then go by the list's single selection,
    // although two entries are still chosen in the group tree.
    form->SetActiveTree(form->vtScript());
    EXPECT_TRUE(form->btnPreview()->isEnabled());
    form->btnPreview()->click();
    EXPECT_EQ(previews.last(), "A.vls|" + QString::number(projectId));
}

TEST_F(ScriptSelectorTest, ANewScriptIsWhatTheButtonsActOnAfterItsEdit)
{
    WriteScript(QStringLiteral("A.vls"), QStringLiteral("Alpha"));
    auto form = OpenForm();
    ASSERT_TRUE(form->ActiveTreeIsGroups());
    form->EditScript = [](const QString&, QString&) { return true; };
    answers = QStringList{QStringLiteral("fresh")};
    form->btnAdd()->click();
    ASSERT_TRUE(QFile::exists(folder + "fresh.vls"));
    // Shown chosen in the script list, previewed from there by the button at the first click.
    EXPECT_FALSE(form->ActiveTreeIsGroups());
    EXPECT_EQ(form->vtScript()->selectedItems().size(), 1);
    // Without the switch to the script list, the preview would go by the group tree, where nothing
    // was selected in this test.
    form->btnPreview()->click();
    EXPECT_EQ(previews, QStringList{"fresh.vls|" + QString::number(projectId)});
}

TEST_F(ScriptSelectorTest, DropsOntoTheGroupTree)
{
    for (const char* name : {"A.vls", "B.vls", "C.vls"})
        WriteScript(QString::fromLatin1(name), QStringLiteral("x"));
    auto form = OpenForm();
    TVSTreeAdv* tree = form->vtGroup();
    TVSTreeAdv* list = form->vtScript();
    QTreeWidgetItem* shop = form->Groups().AddGroupNode(nullptr, QStringLiteral("Shop"), 2);
    form->Groups().AddScriptEntry(shop, QStringLiteral("B.vls"));
    form->Groups().SyncGroupTree(form->ScriptNames());
    form->Groups().SortGroupTree();
    // An entry inside a closed group has no place on the screen, so its rectangle would be empty
    // and the drop point useless. The tree is synced, sorted and opened before any point is taken.
    tree->expandAll();
    // The node is looked up by name each time, because a drop can move nodes and so change both
    // their places and their pointers.
    auto pointOf = [&](const QString& name) { return tree->visualItemRect(NodeNamed(tree, name)).center(); };
    // A onto Shop, then B (already there) stops the drop: C after it is not added.
    SelectOnly(list, {NodeNamed(list, "A.vls"), NodeNamed(list, "B.vls"), NodeNamed(list, "C.vls")});
    form->DropOnGroupTree(list, pointOf("Shop"));
    // A was added before B stopped the drop, and it stays added: what was done up to that point is
    // not undone.
    EXPECT_EQ(SelDumpTree(tree), "Ungrouped{C.vls} Shop{A.vls,B.vls}");
    // A group dropped onto itself stays where it is.
    SelectOnly(tree, {NodeNamed(tree, "Shop")});
    form->DropOnGroupTree(tree, pointOf("Shop"));
    EXPECT_EQ(SelDumpTree(tree), "Ungrouped{C.vls} Shop{A.vls,B.vls}");
    // A script entry dropped onto Ungrouped goes under it (and, standing in Shop too, stays only in Shop).
    SelectOnly(tree, {NodeNamed(tree, "C.vls")});
    form->DropOnGroupTree(tree, pointOf("Shop"));
    EXPECT_EQ(SelDumpTree(tree), "Ungrouped{} Shop{A.vls,B.vls,C.vls}");
}

TEST_F(ScriptSelectorTest, SiblingToolsAreStartedAndWaitedForWithTheirArguments)
{
    WriteScript(QStringLiteral("A.vls"), QStringLiteral("Alpha"));
    auto form = OpenForm();
    QStringList runs;
    // This hook takes the place of starting a program. It notes the program's bare name, so the
    // check does not depend on where the program folder is.
    form->RunTool = [&](const QString& program, const QStringList& arguments) {
        runs << QFileInfo(program).fileName() + u'|' + arguments.join(u'|');
        EXPECT_FALSE(form->isVisible()) << "the form steps aside while the tool runs";
        // The merger makes a script; the list is read again afterwards.
        if (program.endsWith("Tolvenar"))
            WriteScript(QStringLiteral("Merged.vls"), QStringLiteral("Merged"));
        return true;
    };
    // Called directly and not through the menu, so the tools need not be installed: the look for
    // the program belongs to the menu's actions, which the next test covers.
    form->RunSiblingTool(TScriptSelector::tSiblingTool::Merger);
    form->RunSiblingTool(TScriptSelector::tSiblingTool::Viewer);
    form->RunSiblingTool(TScriptSelector::tSiblingTool::Randomiser);
    // The merger and the randomiser get the scripts folder, while the viewer gets the project id.
    EXPECT_EQ(runs, (QStringList{"Tolvenar|" + folder, "Lectorel|" + QString::number(projectId), "Jandrow|" + folder}));
    EXPECT_EQ(ListColumn(form->vtScript(), 0), (QStringList{"A.vls", "Merged.vls"}));
    EXPECT_EQ(SelDumpTree(form->vtGroup()), "Ungrouped{A.vls,Merged.vls}");
    const QStringList trail = TrailMessages();
    EXPECT_TRUE(trail.contains("SCRIPTED|Script Merger Loaded"));
    EXPECT_TRUE(trail.contains("SCRIPTED|Script Randomiser Exited"));
    EXPECT_EQ(form->AdvancedMenu()->actions().size(), 3);
}

// Chosen from the "Advanced" menu, a tool that is not installed beside the program runs nothing
// and says so, as the project editor says it of its checker; one installed later runs.
TEST_F(ScriptSelectorTest, TheAdvancedToolsThatAreNotInstalledSaySo)
{
    auto form = OpenForm();
    QStringList runs;
    form->RunTool = [&](const QString& program, const QStringList&) {
        runs << QFileInfo(program).fileName();
        return true;
    };
    // The actions stand in the order merger, viewer, randomiser, and the checks below go by these
    // positions.
    const QList<QAction*> actions = form->AdvancedMenu()->actions();
    ASSERT_EQ(actions.size(), 3);
    {
        testsupport::MessageBoxAnswerer boxes;
        for (QAction* action : actions)
            action->trigger();
        ASSERT_EQ(boxes.Asked().size(), 3);
        EXPECT_EQ(boxes.Asked()[0].text, "The Script Merger (Tolvenar) is not installed in the program folder.");
        EXPECT_EQ(boxes.Asked()[0].caption, "Vorlane Script Merger");
        EXPECT_EQ(boxes.Asked()[0].flags, platform::MB_OK | platform::MB_ICONINFORMATION);
        EXPECT_EQ(boxes.Asked()[1].text, "The Script Viewer (Lectorel) is not installed in the program folder.");
        EXPECT_EQ(boxes.Asked()[2].text, "The Script Randomiser (Jandrow) is not installed in the program folder.");
    }
    EXPECT_TRUE(runs.isEmpty());
    // An executable file with the viewer's name makes that one tool count as installed. It lies in
    // the program folder, outside the test's own project, so it has to be removed at the end or
    // later runs would find it.
    QFile tool(platform::ExeFolder() + QStringLiteral("Lectorel"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\n");
    tool.close();
    ASSERT_TRUE(tool.setPermissions(tool.permissions() | QFileDevice::ExeOwner));
    testsupport::MessageBoxAnswerer boxes;
    // The same action that showed a box before now runs the tool, so the program is looked for at
    // each click and not once when the menu is built.
    actions[1]->trigger();
    EXPECT_TRUE(boxes.Asked().isEmpty());
    EXPECT_EQ(runs, QStringList{"Lectorel"});
    ASSERT_TRUE(tool.remove());
}

TEST_F(ScriptSelectorTest, ClosingWritesTheGroupsAndTheRealNameDialogNamesAScript)
{
    WriteScript(QStringLiteral("A.vls"), QStringLiteral("Alpha"));
    // The form's own name dialog, answered by typing.
    auto form = std::make_unique<TScriptSelector>();
    // OpenForm is not used because it would replace the name dialog, and the real one is what is
    // tested here.
    ASSERT_EQ(form->Open(QString::number(projectId), QStringLiteral("anyone"), QString()),
              TScriptSelector::tOpenResult::Opened);
    form->show();
    QString caption;
    // The handler has to be set before CreateNewScript: the dialog is modal, and that call does
    // not return until something has answered it.
    testsupport::WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<TScrNameEdit*>(modal);
        ASSERT_NE(dialog, nullptr);
        caption = dialog->windowTitle();
        QTest::keyClicks(dialog->edName(), QStringLiteral("typed"));
        dialog->btnOK()->click();
    });
    // An edit that ends without saving. The new script stays all the same, because its file is
    // made before the editor opens.
    form->EditScript = [](const QString&, QString&) { return false; };
    form->CreateNewScript();
    EXPECT_EQ(caption, "Script Filename Editor");
    EXPECT_TRUE(QFile::exists(folder + "typed.vls"));
    QTreeWidgetItem* shop = form->Groups().AddGroupNode(nullptr, QStringLiteral("Sh\"op <1>"), 4);
    form->Groups().AddScriptEntry(shop, QStringLiteral("A.vls"));
    form->btnClose()->click();
    QFile groups(folder + "scripts.sfs");
    ASSERT_TRUE(groups.open(QIODevice::ReadOnly));
    const QByteArray text = groups.readAll();
    // The quote and the angle brackets of the group's name are each written as one other byte: the
    // quote as B0, "<" as C5 and ">" as FC. The literal is split after \xc5 because the following
    // 1 would otherwise be read as part of the hexadecimal number.
    EXPECT_TRUE(text.contains(">Sh\xb0op \xc5" "1\xfc</name>")) << text.toStdString();
    // Read back by a fresh form, the group holds its script again.
    auto again = OpenForm();
    EXPECT_EQ(SelDumpTree(again->vtGroup()), "Ungrouped{typed.vls} Sh\"op <1>{A.vls}");
}

TEST_F(ScriptSelectorTest, OnlyASnapshotThatWasMadeIsInTheTrail)
{
    WriteScript(QStringLiteral("A.vls"), QStringLiteral("Alpha"));
    auto form = OpenForm();
    const QString line = QStringLiteral("SCRIPTED|Scripts snapshot generated");
    // The scripts folder gone after the form opened: the snapshot fails and the user closes it.
    const struct {
        bool folderThere;
        QString label;  // what the snapshot's box says
        int lines;      // trail lines after the snapshot
    } cases[] = {
        {false, "Snapshot failed", 0},
        {true, "Snapshot created", 1},
    };
    // The folder is moved to a place beside itself and not deleted, so its script is still there
    // when the second round moves it back.
    const QString moved = QDir::cleanPath(folder + "/../moved-scripts");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        if (!c.folderThere) {
            ASSERT_TRUE(QDir().rename(folder, moved));
        } else if (QFileInfo::exists(moved)) {
            ASSERT_TRUE(QDir().rename(moved, folder));
        }
        // The snapshot's last word is a message box, whose answer ends it.
        testsupport::MessageBoxAnswerer boxes;
        QTest::mouseClick(form->btnSnapshot(), Qt::LeftButton);
        ASSERT_EQ(boxes.Asked().size(), 1);
        const QString said = boxes.Asked()[0].text;
        EXPECT_TRUE(said.startsWith(c.label)) << said.toStdString();
        // The trail is never cleared, so the count covers both rounds. The failing case has to
        // come first: after the successful one its expected 0 could not be met.
        EXPECT_EQ(TrailMessages().count(line), c.lines) << TrailMessages().join(u'\n').toStdString();
    }
    // The one snapshot made lies in the scripts folder itself, and the failed attempt left none
    // there.
    EXPECT_EQ(QDir(folder).entryList({"snapshot *.zip"}, QDir::Files).size(), 1);
}

TEST_F(ScriptSelectorTest, LooksRight)
{
    WriteScript(QStringLiteral("morning.vls"), QStringLiteral("Weekday mornings"));
    WriteScript(QStringLiteral("evening.vls"), QStringLiteral("Evening offers"));
    WriteScript(QStringLiteral("weekend.vls"), QStringLiteral("Saturday and Sunday"));
    auto form = OpenForm();
    QTreeWidgetItem* shop = form->Groups().AddGroupNode(nullptr, QStringLiteral("Shop window"), 2);
    form->Groups().AddScriptEntry(shop, QStringLiteral("weekend.vls"));
    form->Groups().SyncGroupTree(form->ScriptNames());
    form->Groups().SortGroupTree();
    form->vtGroup()->expandAll();
    // The nodes above were added behind the form's back, so their icons and row colours have to be
    // set again before the picture is taken.
    form->DecorateNodes();
    form->resize(1024, 600);
    SelectOnly(form->vtScript(), {form->vtScript()->topLevelItem(1)});
    // The resize and the selection take effect in the layout only once the pending events have
    // run; the picture and the widths below depend on that.
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::SaveScreenshot(form.get(), QStringLiteral("script_selector")).isEmpty());
    // Every button's caption fits its button.
    for (QPushButton* b : form->findChildren<QPushButton*>())
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text().remove(u'&')) + 8) << b->text().toStdString();
    // The label stays beside the splitter when it moves.
    form->Splitter()->setSizes({300, 700});
    QApplication::processEvents();
    // The right edge of the splitter's handle in the form's coordinates. The label is mapped into
    // the same coordinates, so the two can be compared although they have different parents.
    const int handle = form->Splitter()->handle(1)->mapTo(form.get(), QPoint(form->Splitter()->handle(1)->width(), 0)).x();
    // The label keeps a gap of 8 pixels to the right of the handle, wherever the handle has been
    // moved.
    EXPECT_EQ(form->lblAllScripts()->mapTo(form.get(), QPoint(0, 0)).x(), handle + 8);
}

}  // namespace
