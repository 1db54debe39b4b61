#include "scripteditor/gedit.h"

#include "core/controls/forms/VSTreeAdv.h"
#include "scripteditor/ScriptGroups.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>

#include "testsupport/env/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TGroupED* AsGroupEditor(QWidget* modal)
{
    auto* dialog = qobject_cast<TGroupED*>(modal);
    EXPECT_NE(dialog, nullptr);
    return dialog;
}

TEST(GroupEditorTest, IconSevenSelectsTheEighthItemAndCancelChangesNothing)
{
    int seenIndex = -1;
    QString seenCaption;
    bool panelShown = true;
    testsupport::WhenModalOpens([&](QWidget* modal) {
        TGroupED* dialog = AsGroupEditor(modal);
        seenIndex = dialog->lGIcon()->currentIndex();
        seenCaption = dialog->windowTitle();
        panelShown = dialog->pnlDefaultScript()->isVisible() || dialog->btTargets()->isVisible()
            || dialog->btVariables()->isVisible();
        testsupport::SaveScreenshot(dialog, QStringLiteral("group-editor"));
        dialog->txtGName()->setText(QStringLiteral("changed"));
        dialog->lGIcon()->setCurrentIndex(2);
        QTest::mouseClick(dialog->btCancel(), Qt::LeftButton);
    });
    QString name = QStringLiteral("Shop");
    int icon = 7;
    EXPECT_FALSE(TGroupED::Execute(QStringLiteral("Edit tree node"), name, icon));
    EXPECT_EQ(seenIndex, 7);
    EXPECT_EQ(seenCaption, QStringLiteral("Edit tree node"));
    EXPECT_FALSE(panelShown);
    EXPECT_EQ(name, QStringLiteral("Shop"));
    EXPECT_EQ(icon, 7);
}

TEST(GroupEditorTest, OkHandsBackTheNameAsTypedAndTheIcon)
{
    testsupport::WhenModalOpens([&](QWidget* modal) {
        TGroupED* dialog = AsGroupEditor(modal);
        EXPECT_EQ(dialog->lGIcon()->count(), 8);
        dialog->txtGName()->setText(QStringLiteral("  News \"<>\"  "));
        dialog->lGIcon()->setCurrentIndex(4);
        QTest::mouseClick(dialog->btOK(), Qt::LeftButton);
    });
    QString name;
    int icon = 0;
    EXPECT_TRUE(TGroupED::Execute(QStringLiteral("Add new tree node"), name, icon));
    EXPECT_EQ(name, QStringLiteral("  News \"<>\"  "));
    EXPECT_EQ(icon, 4);
}

TEST(GroupEditorTest, FullFormKeepsTheCallersValuesAndShrinksWithoutThePanel)
{
    TGroupED shown;
    TGroupED::FullValues values{QStringLiteral("G"), QStringLiteral("kept text"), 3, QByteArray(256, '\x5a'),
                                QStringLiteral("a.vls")};
    shown.Prepare(QStringLiteral("Full"), true, true, true, values, QString());
    shown.show();
    testsupport::SaveScreenshot(&shown, QStringLiteral("group-editor-full"));
    TGroupED hidden;
    hidden.Prepare(QStringLiteral("Short"), false, false, false, values, QString());
    hidden.show();
    EXPECT_TRUE(shown.pnlDefaultScript()->isVisible());
    EXPECT_FALSE(hidden.pnlDefaultScript()->isVisible());
    EXPECT_FALSE(hidden.btTargets()->isEnabled());
    EXPECT_GE(shown.height() - hidden.height(), shown.pnlDefaultScript()->height());

    const TGroupED::FullValues back = shown.Values();
    EXPECT_EQ(back.text, values.text);
    EXPECT_EQ(back.block, values.block);
    EXPECT_EQ(back.defaultScript, values.defaultScript);
    EXPECT_EQ(back.icon, 3);
}

// The group commands of the group tree, with the editor answered by the test.
class GroupCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        groups.BuildDefaultGroups({QStringLiteral("a.vls")});
        shop = groups.AddGroupNode(nullptr, QStringLiteral("Shop"), 1);
        inner = groups.AddGroupNode(shop, QStringLiteral("Inner"), 2);
        groups.AddScriptEntry(inner, QStringLiteral("b.vls"));
        groups.SetGroupEditor([this](const QString& caption, QString& name, int& icon) {
            captions << caption;
            if (!answer)
                return false;
            name = answerName;
            icon = 5;
            return true;
        });
    }
    QStringList Names(QTreeWidgetItem* parent)
    {
        QStringList names;
        const int count = parent ? parent->childCount() : tree.topLevelItemCount();
        for (int i = 0; i < count; ++i)
            names << NodeName(&tree, parent ? parent->child(i) : tree.topLevelItem(i));
        return names;
    }

    TVSTreeAdv tree;
    TScriptGroups groups{&tree};
    QTreeWidgetItem* shop = nullptr;
    QTreeWidgetItem* inner = nullptr;
    QStringList captions;
    bool answer = true;
    QString answerName = QStringLiteral(" New ");
};

TEST_F(GroupCommandsTest, AddGroupPlacesAndRefuses)
{
    testsupport::MessageBoxAnswerer boxes;
    // Inside Ungrouped (also from one of its scripts): a message, no editor.
    groups.AddGroup(groups.Ungrouped()->child(0), false);
    groups.AddGroup(groups.Ungrouped(), true);
    EXPECT_TRUE(captions.isEmpty());
    ASSERT_EQ(boxes.Asked().size(), 2);
    EXPECT_EQ(boxes.Asked()[0].text, QStringLiteral("You cannot create Group inside Ungrouped section."));

    // A sub-group of Inner, from its script; a sibling of Inner; a sibling of Shop.
    groups.AddGroup(inner->child(0), true);
    EXPECT_EQ(Names(inner), QStringList({QStringLiteral("b.vls"), QStringLiteral("New")}));
    groups.AddGroup(inner, false);
    EXPECT_EQ(Names(shop), QStringList({QStringLiteral("Inner"), QStringLiteral("New")}));
    groups.AddGroup(shop, false);
    EXPECT_EQ(Names(nullptr), QStringList({QStringLiteral("Ungrouped"), QStringLiteral("New"), QStringLiteral("Shop")}));
    EXPECT_EQ(captions.first(), QStringLiteral("Add new tree node"));
    EXPECT_EQ(tree.GetNodeData(tree.topLevelItem(1))->GetValue(0), 5);

    // A name the parent holds: a message with the name as typed, nothing added.
    groups.AddGroup(shop, true);
    ASSERT_EQ(boxes.Asked().size(), 3);
    EXPECT_EQ(boxes.Asked()[2].text, QStringLiteral("Group \" New \" already exists!"));
    EXPECT_EQ(Names(shop).size(), 2);

    // Cancel and an empty name add nothing.
    answer = false;
    groups.AddGroup(nullptr, true);
    answer = true;
    answerName = QStringLiteral("   ");
    groups.AddGroup(nullptr, true);
    EXPECT_EQ(Names(nullptr).size(), 3);
}

TEST_F(GroupCommandsTest, EditGroupRenamesGroupsOnly)
{
    answerName = QStringLiteral("Aisle ");
    groups.EditGroup(groups.Ungrouped());
    groups.EditGroup(inner->child(0));
    EXPECT_TRUE(captions.isEmpty());
    groups.EditGroup(shop);
    EXPECT_EQ(captions, QStringList({QStringLiteral("Edit tree node")}));
    EXPECT_EQ(NodeName(&tree, tree.topLevelItem(1)), QStringLiteral("Aisle "));
    EXPECT_EQ(tree.GetNodeData(tree.topLevelItem(1))->GetValue(0), 5);
    answer = false;
    groups.EditGroup(inner);
    EXPECT_EQ(NodeName(&tree, inner), QStringLiteral("Inner"));
}

}  // namespace
