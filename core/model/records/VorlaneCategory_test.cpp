// Categories: the rule words text, and rows through save, list and delete on a real server.
#include "core/model/records/VorlaneCategory.h"

#include "core/model/testdata/ModelDatabase.h"

// Each case goes both ways, from words to text with SetRuleWords and back with GetRuleWords. Good
// words are joined by "[", then come "]" and the bad words. Good words a and b[c with bad word d
// give a[b(c]d: a bracket inside a word becomes a parenthesis, since it would split the word on
// reading.
TEST(CategoryRules, WordsAndTheirText)
{
    // The words read back can differ from those put in. The lone empty bad word of the last case
    // is lost, because an empty last piece is dropped.
    struct Case {
        QStringList good, bad;
        QString rules;
        QStringList goodBack, badBack;
    } cases[] = {
        {{"a", "b[c"}, {"d"}, "a[b(c]d", {"a", "b(c"}, {"d"}},
        {{"x]y"}, {}, "x)y]", {"x)y"}, {}},
        {{}, {"p", "q"}, "]p[q", {}, {"p", "q"}},
        {{"", "z"}, {""}, "[z]", {"", "z"}, {}},
    };
    for (const Case& c : cases) {
        tVorlaneCategory category(nullptr);
        category.SetRuleWords(c.good, c.bad);
        EXPECT_EQ(category.rules, c.rules);
        QStringList good, bad;
        category.GetRuleWords(good, bad);
        EXPECT_EQ(good, c.goodBack) << c.rules.toStdString();
        EXPECT_EQ(bad, c.badBack) << c.rules.toStdString();
    }
    // Without "]" each piece is a good word.
    struct TextCase {
        QString rules;
        QStringList good, bad;
    } texts[] = {
        {"a[b[c", {"a", "b", "c"}, {}},
        {"", {}, {}},
        {"a[[b[", {"a", "", "b"}, {}},
        {"]", {}, {}},
    };
    for (const TextCase& c : texts) {
        tVorlaneCategory category(nullptr);
        category.rules = c.rules;
        QStringList good, bad;
        category.GetRuleWords(good, bad);
        EXPECT_EQ(good, c.good) << c.rules.toStdString();
        EXPECT_EQ(bad, c.bad) << c.rules.toStdString();
    }
}

using CategoryTest = ModelDatabaseTest;

TEST_F(CategoryTest, SaveListAndDelete)
{
    auto* category = new tVorlaneCategory(session.get());  // registered: the session owns it
    category->project = 4;
    category->name = "Drinks";
    category->info = "Cold \"and\" hot";
    category->iconid = 3;
    // These two land in demo2 and demo3; the other masks keep the constructor's -1.
    category->masks[1] = 0;
    category->masks[2] = 0x7FFF;
    category->SetRuleWords({"tea", "coffee"}, {"beer"});
    ASSERT_TRUE(category->Save());
    ASSERT_GT(category->id, 0);
    const int id = category->id;
    EXPECT_EQ(Column("select demo1 from category").value(0), "-1");
    // The id is set by now, so this save must update the row, not insert a second one.
    category->name = "Beverages";
    ASSERT_TRUE(category->Save());
    EXPECT_EQ(category->id, id);
    EXPECT_EQ(Column("select count(*) from category").value(0), "1");
    // This value has all 64 bits set and does not fit a qint64, so it is written by SQL. It must
    // load as -1 in masks[4].
    ASSERT_TRUE(Exec(QStringLiteral("update category set demo5=18446744073709551615 where id=%1").arg(id)));

    // A second session makes the list come from the database.
    auto other = NewSession();
    TVorlaneCategoryList notConnected(4, other.get());
    EXPECT_EQ(notConnected.Count(), 0) << "the list does not connect";
    ASSERT_NE(other->GetSQLSession(), nullptr);
    TVorlaneCategoryList list(4, other.get());
    ASSERT_EQ(list.Count(), 1);
    const tVorlaneCategory* loaded = list.GetCategory(0);
    EXPECT_EQ(loaded->name, "Beverages");
    EXPECT_EQ(loaded->info, "Cold \"and\" hot");
    EXPECT_EQ(loaded->iconid, 3);
    EXPECT_EQ(loaded->masks[0], -1);
    EXPECT_EQ(loaded->masks[1], 0);
    EXPECT_EQ(loaded->masks[2], 0x7FFF);
    EXPECT_EQ(loaded->masks[4], -1);
    EXPECT_EQ(loaded->rules, "tea[coffee]beer");
    EXPECT_EQ(list.GetCategoryName(id), "Beverages");
    EXPECT_EQ(list.GetCategoryName(id + 1), "");
    EXPECT_EQ(TVorlaneCategoryList(5, other.get()).Count(), 0);

    ASSERT_TRUE(category->Delete());
    EXPECT_EQ(Column("select count(*) from category").value(0), "0");
    tVorlaneCategory unsaved(nullptr);
    EXPECT_TRUE(unsaved.Delete()) << "nothing stored, nothing to do";
}
