/*
 * Checks TScriptGroups against a real TVSTreeAdv: how it builds, reads, writes, merges, syncs and
 * moves groups of scripts. The tests drive the fixture's one groups object, then compare the tree
 * as text from DumpTree, or the bytes from GroupsFileText, with an expectation written by hand.
 * Tests that need a folder save to and load from a QTemporaryDir, which also lets two groups
 * objects share one file. Where a test runs several cases in a row, each round starts by
 * rebuilding or reloading the tree, so no case sees the nodes of the one before.
 */
#include "scripteditor/ScriptGroups.h"

#include "core/controls/forms/VSTreeAdv.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>

#include "testsupport/env/FileSizeLimit.h"
#include "testsupport/env/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

// The tree as text: name[icon] for a group with its children in braces, the plain name for a script.
QString DumpNode(TVSTreeAdv& tree, QTreeWidgetItem* node)
{
    QString text = NodeName(&tree, node);
    // A script entry ends the recursion before its icon value is read, so no expected text can
    // depend on that value.
    if (IsScriptNode(&tree, node))
        return text;
    // Only the literal goes through arg(); the name was put in front of it beforehand, so a %1
    // inside a name stays as it is.
    text += QStringLiteral("[%1]{").arg(tree.GetNodeData(node)->GetValue(0));
    // The comma goes before every child but the first, so two scripts give {a.vls,b.vls} and an
    // empty group gives {}.
    for (int i = 0; i < node->childCount(); ++i)
        text += (i ? QStringLiteral(",") : QString()) + DumpNode(tree, node->child(i));
    return text + QLatin1Char('}');
}

// Joins the top-level nodes in the order in which they stand, so comparing two dumps checks the
// order as well as the contents. An empty tree gives an empty string.
QString DumpTree(TVSTreeAdv& tree)
{
    QStringList parts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        parts << DumpNode(tree, tree.topLevelItem(i));
    return parts.join(QLatin1Char(' '));
}

// Written by hand from the file format, byte by byte.
const QByteArray kFixture =
    "<xml>\r\n"
    " <node><name parent=\"\" image=\"7\" folder=\"0\">Ungrouped</name></node>\r\n"
    " <node><name parent=\"Ungrouped\" image=\"0\" folder=\"-1\">a.vls</name></node>\r\n"
    " <node><name parent=\"\" image=\"3\" folder=\"0\">Say \xb0Hi\xb0 \xc5x\xfc</name></node>\r\n"
    " <node><name parent=\"Say \xb0Hi\xb0 \xc5x\xfc\" image=\"0\" folder=\"-1\">news.vls</name></node>\r\n"
    " <node><name parent=\"\" image=\"1\" folder=\"0\">Gr\xc3\xbc\xc3\x9f" "e \xc2\xb0\xc3\x85</name></node>\r\n"
    " <node><name parent=\"Gr\xc3\xbc\xc3\x9f" "e \xc2\xb0\xc3\x85\" image=\"0\" folder=\"0\">\xc3\x9cnder\xfc</name></node>\r\n"
    " <node><name parent=\"\xc3\x9cnder\xfc\" image=\"0\" folder=\"-1\">b.vls</name></node>\r\n"
    "</xml>\r\n";

// The tree that kFixture stands for. In the file a quote, < and > inside a name are the single
// bytes B0, C5 and FC, while the real characters °, Å and ü take two bytes each in UTF-8 (C2 B0,
// C3 85, C3 BC). That difference is how "Hi" and °Å can both stand in one file and still be told
// apart.
const QString kFixtureTree = QString::fromUtf8(
    "Ungrouped[7]{a.vls} Say \"Hi\" <x>[3]{news.vls} Grüße °Å[1]{Ünder>[0]{b.vls}}");

// GoogleTest makes a new fixture object for each test, so every test starts with an empty tree and
// its own groups object.
class ScriptGroupsTest : public ::testing::Test {
protected:
    TVSTreeAdv tree;
    // Declared after the tree it points to: members are built in order and destroyed in reverse,
    // so the tree is there for as long as the groups object lives.
    TScriptGroups groups{&tree};
};

TEST_F(ScriptGroupsTest, WritesTheFileFormatByteForByte)
{
    // Supplies the Ungrouped group with icon 7 and a.vls inside it, which are the first two lines
    // of the fixture. The nodes after it are added in the order of the remaining lines.
    groups.BuildDefaultGroups({QStringLiteral("a.vls")});
    QTreeWidgetItem* say = groups.AddGroupNode(nullptr, QStringLiteral("Say \"Hi\" <x>"), 3);
    groups.AddScriptEntry(say, QStringLiteral("news.vls"));
    QTreeWidgetItem* gruss = groups.AddGroupNode(nullptr, QString::fromUtf8("Grüße °Å"), 1);
    // A group inside a group: its line has folder 0 like any group, but names its parent. The
    // parent name must be written in the same form as the parent's own line, or the reader could
    // not match the two.
    QTreeWidgetItem* under = groups.AddGroupNode(gruss, QString::fromUtf8("Ünder>"), 0);
    groups.AddScriptEntry(under, QStringLiteral("b.vls"));
    EXPECT_EQ(groups.GroupsFileText(), kFixture);
}

// Reads the same hand-written bytes that the write test expects. With both directions held to the
// bytes, a mistake shared by reader and writer cannot cancel itself out, as it could in a round
// trip.
TEST_F(ScriptGroupsTest, ReadsTheFileFormat)
{
    groups.LoadFromText(kFixture);
    EXPECT_EQ(DumpTree(tree), kFixtureTree);
    // Without this check the next comparison could pass on two null pointers, since
    // topLevelItem(0) gives null for an empty tree.
    ASSERT_NE(groups.Ungrouped(), nullptr);
    EXPECT_EQ(tree.topLevelItem(0), groups.Ungrouped());
}

// Names of any characters come back from the file as they were, their scripts still inside them.
TEST_F(ScriptGroupsTest, NamesSurviveAWriteAndARead)
{
    const QStringList names = {
        QStringLiteral("He said \"no\""), QStringLiteral("<b>"), QStringLiteral("a>b<c"),
        QString::fromUtf8("ü Ü å Å °"), QString::fromUtf8("Ű ű Ű"), QString::fromUtf8("日本 🎉"),
        QStringLiteral("x=\"1\" folder=\"0\">"), QStringLiteral(" spaced "), QStringLiteral("Totals="),
        QStringLiteral("a<\"b\" <\""), QStringLiteral("two\nlines\r\n"), QStringLiteral("&#65; &"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // Throws away the tree of the previous name, so the dump holds the nodes of this round
        // alone.
        groups.BuildDefaultGroups({QStringLiteral("u.vls")});
        QTreeWidgetItem* group = groups.AddGroupNode(nullptr, name, 5);
        groups.AddScriptEntry(group, QStringLiteral("s.vls"));
        // The sub-group makes the difficult name appear as a parent as well: once for a script and
        // once for a group.
        QTreeWidgetItem* sub = groups.AddGroupNode(group, name + QStringLiteral("2"), 6);
        groups.AddScriptEntry(sub, QStringLiteral("t.vls"));
        const QString before = DumpTree(tree);

        // A new folder for each name, so that the save finds no earlier groups file whose groups
        // it would have to merge.
        QTemporaryDir dir;
        ASSERT_TRUE(groups.SaveScriptGroups(dir.path())) << groups.LastError().toStdString();
        ASSERT_TRUE(groups.LoadScriptGroups(dir.path()));
        EXPECT_EQ(DumpTree(tree), before);
    }
}

// Groups that share a name at different levels keep their own scripts.
TEST_F(ScriptGroupsTest, SameNamedGroupsKeepTheirOwnChildren)
{
    // A line gives its parent by name alone, so x.vls and y.vls are both written with the parent
    // A. Which A is meant can only follow from where the line stands among the others.
    groups.BuildDefaultGroups({});
    QTreeWidgetItem* a = groups.AddGroupNode(nullptr, QStringLiteral("A"), 1);
    groups.AddScriptEntry(a, QStringLiteral("x.vls"));
    QTreeWidgetItem* b = groups.AddGroupNode(nullptr, QStringLiteral("B"), 2);
    QTreeWidgetItem* innerA = groups.AddGroupNode(b, QStringLiteral("A"), 3);
    groups.AddScriptEntry(innerA, QStringLiteral("y.vls"));
    QTreeWidgetItem* c = groups.AddGroupNode(innerA, QStringLiteral("C"), 4);
    groups.AddScriptEntry(c, QStringLiteral("z.vls"));
    // Added after the inner A and its sub-group, so that the line of w.vls has to find its way
    // back to B past two deeper groups.
    groups.AddScriptEntry(b, QStringLiteral("w.vls"));
    const QString before = DumpTree(tree);
    EXPECT_EQ(before, QStringLiteral("Ungrouped[7]{} A[1]{x.vls} B[2]{A[3]{y.vls,C[4]{z.vls}},w.vls}"));

    // Goes from text to tree without a file, so the merging that a save does plays no part in the
    // result.
    groups.LoadFromText(groups.GroupsFileText());
    EXPECT_EQ(DumpTree(tree), before);
}

// What the reader makes of lines that the writer would not write.
TEST_F(ScriptGroupsTest, ReaderEdgeCases)
{
    // Builds one line that ends in LF alone, with the attribute values put in unchecked, so a case
    // can hand the reader an empty or senseless value.
    const auto line = [](const char* parent, const char* image, const char* folder, const char* name) {
        return QByteArray(" <node><name parent=\"") + parent + "\" image=\"" + image + "\" folder=\"" + folder
            + "\">" + name + "</name></node>\n";
    };
    // Each case has a label for the failure message, the file's text and the tree expected from
    // it. The icon separates two situations: an Ungrouped line with the icon x reads as 2, while
    // an Ungrouped that the reader has to add itself gets 7. The skipped-lines case also shows
    // that <Node> matches whatever its case and that the flag "true" marks a script, as -1 does.
    const struct {
        const char* what;
        QByteArray text;
        const char* tree;
    } cases[] = {
        {"LF line ends, Ungrouped first", "<xml>\n" + line("", "7", "0", "Ungrouped") + line("Ungrouped", "0", "-1", "a.vls"),
         "Ungrouped[7]{a.vls}"},
        {"an icon that is no number reads as 2", line("", "x", "0", "Ungrouped") + line("", "", "0", "G"),
         "Ungrouped[2]{} G[2]{}"},
        {"an unknown parent puts the node at the top", line("", "7", "0", "Ungrouped") + line("Nowhere", "0", "-1", "a.vls"),
         "Ungrouped[7]{} a.vls"},
        {"other lines are skipped", QByteArray("junk\r\n<NODE") + "\r\n" + line("", "7", "0", "Ungrouped")
             + "  <Node><name parent=\"Ungrouped\" image=\"0\" folder=\"true\">b.vls</name></node>\r\n",
         "Ungrouped[7]{b.vls}"},
        {"a flag that is no Boolean skips the line", line("", "7", "0", "Ungrouped") + line("Ungrouped", "0", "maybe", "c.vls"),
         "Ungrouped[7]{}"},
        {"a file without Ungrouped gets one, first", line("", "1", "0", "G") + line("G", "0", "-1", "a.vls"),
         "Ungrouped[7]{} G[1]{a.vls}"},
        {"an empty file", QByteArray(), "Ungrouped[7]{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one groups object, so loading must replace the tree. The empty file
        // comes last and has to leave none of the group G from the case before it.
        groups.LoadFromText(c.text);
        EXPECT_EQ(DumpTree(tree), QString::fromUtf8(c.tree));
        ASSERT_NE(groups.Ungrouped(), nullptr);
        EXPECT_EQ(NodeName(&tree, groups.Ungrouped()), QStringLiteral("Ungrouped"));
    }
}

// These lines can be read one by one, but together they describe a tree that cannot stand. In the
// flag case the group F is left out for its flag 5, so c.vls finds no parent of that name and
// lands at the top.
TEST_F(ScriptGroupsTest, SenselessFilesAreMendedNotACrash)
{
    // The icon is 1 in each line built here, which is why Ungrouped shows as [1] in these trees
    // and not as [7].
    const auto line = [](const QByteArray& parent, const char* folder, const QByteArray& name) {
        return " <node><name parent=\"" + parent + "\" image=\"1\" folder=\"" + folder + "\">" + name + "</name></node>\r\n";
    };
    const struct {
        const char* what;
        QByteArray text;
        const char* tree;
    } cases[] = {
        {"a script entry under a script entry stands at the top",
         line("", "0", "Ungrouped") + line("", "0", "G") + line("G", "-1", "a.vls") + line("a.vls", "-1", "b.vls")
             + line("a.vls", "0", "H"),
         "Ungrouped[1]{} G[1]{a.vls} b.vls H[1]{}"},
        {"a group under Ungrouped stands at the top", line("", "0", "Ungrouped") + line("Ungrouped", "0", "K"),
         "Ungrouped[1]{} K[1]{}"},
        {"a flag other than -1 and 0 leaves the line out",
         line("", "0", "Ungrouped") + line("", "5", "F") + line("F", "-1", "c.vls"), "Ungrouped[1]{} c.vls"},
        {"a second Ungrouped is a group like any other",
         line("", "0", "Ungrouped") + line("Ungrouped", "-1", "a.vls") + line("", "0", "Ungrouped"),
         "Ungrouped[1]{a.vls} Ungrouped[1]{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        groups.LoadFromText(c.text);
        EXPECT_EQ(DumpTree(tree), QString::fromUtf8(c.tree));
        // Keeping the tree in line with scripts that are all gone empties it without a crash.
        groups.SyncGroupTree({});
        // Script lines are the ones with the flag -1. Finding none means that the sync also took
        // out entries standing at the top level, such as b.vls in the first case.
        EXPECT_FALSE(groups.GroupsFileText().contains("folder=\"-1\""));
    }

    // Groups nested 10,000 deep: read, kept in line, sorted, written and freed, at most 64 deep.
    QByteArray deep = line("", "0", "Ungrouped");
    // g0 has an empty parent and stands at the top; each later group names the one before it, so
    // g9999 would lie 10,000 levels down.
    for (int i = 0; i < 10000; ++i)
        deep += line(i ? "g" + QByteArray::number(i - 1) : QByteArray(), "0", "g" + QByteArray::number(i));
    deep += line("g9999", "-1", "x.vls");
    groups.LoadFromText(deep);
    groups.SyncGroupTree({QStringLiteral("x.vls")});
    int depth = 0;
    // Counts the depth by climbing from each node to its top-level ancestor, with no recursion. A
    // top-level node counts as 1.
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        int d = 0;
        for (QTreeWidgetItem* n = *it; n; n = n->parent())
            ++d;
        depth = std::max(depth, d);
    }
    // The one level on top of the limit is for a script entry inside a group at the greatest depth
    // allowed.
    EXPECT_LE(depth, TScriptGroups::MaxGroupDepth + 1);
    // Limiting the depth must not lose a script: x.vls was named under the deepest group and still
    // has to be written.
    EXPECT_TRUE(groups.GroupsFileText().contains(">x.vls<"));
    tree.clear();
}

TEST_F(ScriptGroupsTest, MissingFileIsReportedAndLeavesUngrouped)
{
    QTemporaryDir dir;
    // A false return does not mean an untouched tree: the load still leaves the Ungrouped group,
    // so a caller can go on working with it.
    EXPECT_FALSE(groups.LoadScriptGroups(dir.path()));
    EXPECT_EQ(DumpTree(tree), QStringLiteral("Ungrouped[7]{}"));
    EXPECT_FALSE(groups.SaveScriptGroups(dir.path() + QStringLiteral("/missing")));
    EXPECT_FALSE(groups.LastError().isEmpty());
}

// On a full disk the groups file is not written at all: the save says so and the file on disk
// keeps every group, rather than being cut short with the groups after the cut lost.
TEST_F(ScriptGroupsTest, ASaveThatDoesNotFitKeepsTheOldFileAndSaysSo)
{
    groups.BuildDefaultGroups({QStringLiteral("u.vls")});
    for (int i = 0; i < 600; ++i) {
        // The number is padded to four digits, so 7 gives "Group number 0007" and sorting by name
        // leaves the groups in the order of their numbers.
        QTreeWidgetItem* group = groups.AddGroupNode(nullptr, QStringLiteral("Group number %1").arg(i, 4, 10, QLatin1Char('0')), i % 8);
        groups.AddScriptEntry(group, QStringLiteral("script %1.vls").arg(i));
    }
    const QString before = DumpTree(tree);
    QTemporaryDir dir;
    ASSERT_TRUE(groups.SaveScriptGroups(dir.path())) << groups.LastError().toStdString();
    QFile file(dir.filePath(QString::fromLatin1(TScriptGroups::FileName)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    // Makes sure that the file is more than twice the limit set below, so the later save cannot
    // fit by chance.
    ASSERT_GT(saved.size(), 64 * 1024);

    // Changes the tree after the first save, so that the second one has something new to write.
    groups.AddGroupNode(nullptr, QStringLiteral("One more"), 1);
    {
        // The limit object lives in a block of its own around the one save that is meant to fail;
        // the reading that follows is outside it.
        testsupport::FileSizeLimit full(32 * 1024);
        EXPECT_FALSE(groups.SaveScriptGroups(dir.path()));
    }
    EXPECT_TRUE(groups.LastError().contains(QString::fromLatin1(TScriptGroups::FileName))) << groups.LastError().toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), saved);
    ASSERT_TRUE(groups.LoadScriptGroups(dir.path()));
    // The load puts the tree back to what the file holds, so the group "One more", which was never
    // saved, is gone again.
    EXPECT_EQ(DumpTree(tree), before);
}

// Two editors on one scripts folder: each read the file, changed its own tree, and saves. What the
// other one saved in between is merged in, not written over.
TEST_F(ScriptGroupsTest, ASaveKeepsWhatAnotherEditorSavedMeanwhile)
{
    const QByteArray start = "<xml>\r\n"
                             " <node><name parent=\"\" image=\"7\" folder=\"0\">Ungrouped</name></node>\r\n"
                             " <node><name parent=\"Ungrouped\" image=\"0\" folder=\"-1\">a.vls</name></node>\r\n"
                             " <node><name parent=\"\" image=\"1\" folder=\"0\">Shop</name></node>\r\n"
                             " <node><name parent=\"Shop\" image=\"0\" folder=\"-1\">b.vls</name></node>\r\n"
                             " <node><name parent=\"\" image=\"2\" folder=\"0\">Old</name></node>\r\n"
                             "</xml>\r\n";
    using Change = std::function<void(TScriptGroups&)>;
    // Nodes belong to one tree, so a change looks its group up by name in the groups object it is
    // given.
    const auto group = [](TScriptGroups& g, const char* name) { return g.FindGroupByName(QString::fromUtf8(name)); };
    // Both editors start from the same file, so each case is a three-way merge: what one side
    // changed since reading wins over what the other left alone. With icon 1 in the file, 6 saved
    // there and nothing done here, the result is 6; with 6 there and 3 here, it is 3.
    const struct {
        const char* what;
        Change other;  // the editor that saves first
        Change mine;   // the editor that saves last
        QString tree;  // the file the last save writes, as a tree
    } cases[] = {
        {"a group added there, one here",
         [&](TScriptGroups& g) { g.AddScriptEntry(g.AddGroupNode(group(g, "Shop"), "Sale", 4), "a.vls"); },
         [&](TScriptGroups& g) { g.AddGroupNode(nullptr, "Mine", 5); },
         "Ungrouped[7]{a.vls} Mine[5]{} Old[2]{} Shop[1]{b.vls,Sale[4]{a.vls}}"},
        {"an icon changed there",
         [&](TScriptGroups& g) { g.Tree()->GetNodeData(group(g, "Shop"))->SetValue(0, 6); },
         [](TScriptGroups&) {},
         "Ungrouped[7]{a.vls} Old[2]{} Shop[6]{b.vls}"},
        {"an icon changed on both sides: the last save's",
         [&](TScriptGroups& g) { g.Tree()->GetNodeData(group(g, "Shop"))->SetValue(0, 6); },
         [&](TScriptGroups& g) { g.Tree()->GetNodeData(group(g, "Shop"))->SetValue(0, 3); },
         "Ungrouped[7]{a.vls} Old[2]{} Shop[3]{b.vls}"},
        {"a group renamed and one removed there",
         [&](TScriptGroups& g) {
             g.Tree()->GetNodeData(group(g, "Shop"))->SetText(0, "Store");
             // Deleting a QTreeWidgetItem also takes it out of its tree, so this is all it takes
             // to remove a group.
             delete group(g, "Old");
         },
         [](TScriptGroups&) {},
         "Ungrouped[7]{a.vls} Store[1]{b.vls}"},
        {"a group removed there that gained a script here stays",
         [&](TScriptGroups& g) { delete group(g, "Old"); },
         [&](TScriptGroups& g) { g.AddScriptEntry(group(g, "Old"), "a.vls"); },
         "Ungrouped[7]{a.vls} Old[2]{a.vls} Shop[1]{b.vls}"},
        {"a group removed here stays removed",
         [](TScriptGroups&) {},
         [&](TScriptGroups& g) { delete group(g, "Old"); },
         "Ungrouped[7]{a.vls} Shop[1]{b.vls}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        {
            // The block ends the file object's life, which flushes and closes the file before
            // either editor reads it.
            QFile file(dir.filePath(QString::fromLatin1(TScriptGroups::FileName)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(start);
        }
        TVSTreeAdv otherTree;
        TScriptGroups other(&otherTree);
        ASSERT_TRUE(other.LoadScriptGroups(dir.path()));
        // Both editors must have read the file before either saves; otherwise this one would start
        // from the other's result and there would be nothing to merge.
        ASSERT_TRUE(groups.LoadScriptGroups(dir.path()));
        c.other(other);
        ASSERT_TRUE(other.SaveScriptGroups(dir.path())) << other.LastError().toStdString();
        c.mine(groups);
        ASSERT_TRUE(groups.SaveScriptGroups(dir.path())) << groups.LastError().toStdString();
        TVSTreeAdv readTree;
        TScriptGroups read(&readTree);
        ASSERT_TRUE(read.LoadScriptGroups(dir.path()));
        // Sorted first, so that the comparison does not depend on the order in which the lines
        // stand in the file.
        read.SortGroupTree();
        EXPECT_EQ(DumpTree(readTree), c.tree);
        // The tree shown is what was written.
        EXPECT_EQ(DumpTree(tree), c.tree);
    }
}

// A groups file that is there but cannot be read (a pipe in its place) is not written over: the
// save says why and returns at once.
TEST_F(ScriptGroupsTest, AGroupsFileThatCannotBeReadIsNotWrittenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(TScriptGroups::FileName));
    // Opening a pipe for reading waits until something opens it for writing, so code that simply
    // opened this path would hang here. mkfifo takes the path as bytes, hence encodeName.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_FALSE(groups.LoadScriptGroups(dir.path()));
    groups.AddGroupNode(nullptr, QStringLiteral("Mine"), 1);
    EXPECT_FALSE(groups.SaveScriptGroups(dir.path()));
    EXPECT_TRUE(groups.LastError().contains(path)) << groups.LastError().toStdString();
    // Something still exists at the path and it is not a regular file, so the pipe was not
    // replaced by a new groups file.
    EXPECT_TRUE(QFileInfo(path).exists() && !QFileInfo(path).isFile());
}

TEST_F(ScriptGroupsTest, SyncAddsRemovesAndKeepsScriptsOutOfUngrouped)
{
    groups.LoadFromText("<xml>\r\n"
                        " <node><name parent=\"\" image=\"1\" folder=\"0\">shop</name></node>\r\n"
                        " <node><name parent=\"shop\" image=\"0\" folder=\"-1\">gone.vls</name></node>\r\n"
                        " <node><name parent=\"shop\" image=\"0\" folder=\"-1\">B.vls</name></node>\r\n"
                        " <node><name parent=\"\" image=\"7\" folder=\"0\">Ungrouped</name></node>\r\n"
                        " <node><name parent=\"Ungrouped\" image=\"0\" folder=\"-1\">B.vls</name></node>\r\n"
                        " <node><name parent=\"Ungrouped\" image=\"0\" folder=\"-1\">old.vls</name></node>\r\n"
                        " <node><name parent=\"\" image=\"2\" folder=\"0\">Alpha</name></node>\r\n");
    // gone.vls and old.vls are not in the list and disappear. B.vls is held by shop, so its second
    // entry under Ungrouped goes. a.vls and c.vls are in no group and are added to Ungrouped in
    // name order, though the list has c.vls first.
    groups.SyncGroupTree({QStringLiteral("B.vls"), QStringLiteral("c.vls"), QStringLiteral("a.vls")});
    EXPECT_EQ(DumpTree(tree), QStringLiteral("Ungrouped[7]{a.vls,c.vls} Alpha[2]{} shop[1]{B.vls}"));

    // Building the default groups keeps the scripts in the order given and does not sort them.
    groups.BuildDefaultGroups({QStringLiteral("z.vls"), QStringLiteral("y.vls")});
    EXPECT_EQ(DumpTree(tree), QStringLiteral("Ungrouped[7]{z.vls,y.vls}"));
}

TEST_F(ScriptGroupsTest, DropsOfScriptsAndGroups)
{
    const QStringList scripts = {QStringLiteral("a.vls"), QStringLiteral("b.vls"), QStringLiteral("c.vls")};
    // Brings back the same start before each part: Ungrouped holds a.vls and c.vls, G holds b.vls
    // and Sub, and H is empty. The sync is what takes b.vls out of Ungrouped. Rebuilding frees the
    // old nodes, so the pointers returned by an earlier call must not be used after a new one.
    const auto setUp = [&] {
        groups.BuildDefaultGroups(scripts);
        QTreeWidgetItem* g = groups.AddGroupNode(nullptr, QStringLiteral("G"), 1);
        groups.AddScriptEntry(g, QStringLiteral("b.vls"));
        QTreeWidgetItem* sub = groups.AddGroupNode(g, QStringLiteral("Sub"), 2);
        groups.AddGroupNode(nullptr, QStringLiteral("H"), 3);
        groups.SyncGroupTree(scripts);
        return std::make_pair(g, sub);
    };

    // A script the group already holds stops the drop: the scripts after it are not added.
    auto [g, sub] = setUp();
    groups.DropScripts(g, {QStringLiteral("a.vls"), QStringLiteral("b.vls"), QStringLiteral("c.vls")}, scripts);
    EXPECT_EQ(DumpTree(tree), QStringLiteral("Ungrouped[7]{c.vls} G[1]{a.vls,b.vls,Sub[2]{}} H[3]{}"));

    // Onto a script entry: into its group.
    std::tie(g, sub) = setUp();
    // The first child of G is b.vls, so the target of the drop is a script entry.
    groups.DropScripts(g->child(0), {QStringLiteral("c.vls")}, scripts);
    EXPECT_EQ(DumpTree(tree), QStringLiteral("Ungrouped[7]{a.vls} G[1]{b.vls,c.vls,Sub[2]{}} H[3]{}"));

    // A group onto itself or into its own sub-group: nothing moves.
    std::tie(g, sub) = setUp();
    const QString before = DumpTree(tree);
    groups.MoveNodes(g, {g}, scripts);
    EXPECT_EQ(DumpTree(tree), before);
    groups.MoveNodes(sub, {g}, scripts);
    EXPECT_EQ(DumpTree(tree), before);
    groups.MoveNodes(g, {groups.Ungrouped()}, scripts);
    EXPECT_EQ(DumpTree(tree), before);

    // A group onto Ungrouped goes to the top; a script entry goes under it.
    std::tie(g, sub) = setUp();
    groups.MoveNodes(groups.Ungrouped(), {sub}, scripts);
    EXPECT_EQ(DumpTree(tree), QStringLiteral("Ungrouped[7]{a.vls,c.vls} G[1]{b.vls} H[3]{} Sub[2]{}"));
    // Goes on from the tree of the move before, without a new set-up: G still holds b.vls as its
    // first child.
    groups.MoveNodes(groups.Ungrouped(), {g->child(0)}, scripts);
    EXPECT_EQ(DumpTree(tree), QStringLiteral("Ungrouped[7]{a.vls,b.vls,c.vls} G[1]{} H[3]{} Sub[2]{}"));

    // A group into another, with its scripts; one whose name the target holds stays.
    std::tie(g, sub) = setUp();
    // The top level is Ungrouped, G, H, so index 2 is H.
    QTreeWidgetItem* h = tree.topLevelItem(2);
    groups.MoveNodes(h, {g}, scripts);
    EXPECT_EQ(DumpTree(tree), QStringLiteral("Ungrouped[7]{a.vls,c.vls} H[3]{G[1]{b.vls,Sub[2]{}}}"));
    groups.AddGroupNode(nullptr, QStringLiteral("G"), 4);
    // With the first G now inside H, the top level is Ungrouped, H and the new G, so index 2 is
    // that new G. H already holds a group of this name, so it stays at the top.
    groups.MoveNodes(h, {tree.topLevelItem(2)}, scripts);
    EXPECT_EQ(DumpTree(tree), QStringLiteral("Ungrouped[7]{a.vls,c.vls} G[4]{} H[3]{G[1]{b.vls,Sub[2]{}}}"));
}

}  // namespace
