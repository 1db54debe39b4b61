// The category editor: Cancel keeps the category, OK writes every field back, brackets in
// keywords come back as parentheses.
#include "editor/library/pagelist/frmCategoryEditor.h"

#include "core/model/records/VorlaneCategory.h"
#include "testsupport/screen/DialogDriver.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

void FillEditorTestCategory(tVorlaneCategory& category)
{
    category.name = QStringLiteral("News");
    category.info = QStringLiteral("Daily news");
    category.iconid = 3;
    category.SetRuleWords({"world", "local"}, {"sport"});
}

TEST(CategoryEditor, CancelLeavesTheCategoryAsItWas)
{
    tVorlaneCategory category(nullptr);
    FillEditorTestCategory(category);
    const QString rules = category.rules;
    TfmCategoryEditor editor;
    testsupport::WhenModalOpens([](QWidget* modal) {
        auto* dialog = static_cast<TfmCategoryEditor*>(modal);
        EXPECT_EQ(dialog->CatName->text(), "News");
        EXPECT_EQ(dialog->CIcon->currentIndex(), 3);
        EXPECT_EQ(dialog->GoodWords->toPlainText(), "world\nlocal");
        dialog->CatName->setText(QStringLiteral("changed"));
        dialog->GoodWords->setPlainText(QStringLiteral("x"));
        dialog->CIcon->setCurrentIndex(9);
        dialog->CancelButton->click();
    });
    EXPECT_FALSE(editor.Execute(nullptr, &category));
    EXPECT_EQ(category.name, "News");
    EXPECT_EQ(category.info, "Daily news");
    EXPECT_EQ(category.iconid, 3);
    EXPECT_EQ(category.rules, rules);
}

TEST(CategoryEditor, OkWritesFieldsAndBracketsBecomeParentheses)
{
    tVorlaneCategory category(nullptr);
    FillEditorTestCategory(category);
    TfmCategoryEditor editor;
    testsupport::WhenModalOpens([](QWidget* modal) {
        auto* dialog = static_cast<TfmCategoryEditor*>(modal);
        dialog->CatName->setText(QString());  // not validated
        dialog->Description->setPlainText(QStringLiteral("two\nlines"));
        dialog->CIcon->setCurrentIndex(31);
        dialog->GoodWords->setPlainText(QStringLiteral("a [b] c\nplain\n"));
        dialog->BadWords->setPlainText(QStringLiteral("]odd["));
        dialog->OKButton->click();
    });
    ASSERT_TRUE(editor.Execute(nullptr, &category));
    EXPECT_EQ(category.name, "");
    EXPECT_EQ(category.info, "two\nlines");
    EXPECT_EQ(category.iconid, 31);
    QStringList good, bad;
    category.GetRuleWords(good, bad);
    EXPECT_EQ(good, QStringList({"a (b) c", "plain"}));
    EXPECT_EQ(bad, QStringList({")odd("}));
}

TEST(CategoryEditor, LooksRight)
{
    TfmCategoryEditor editor;
    editor.SetHeaderCaption(QStringLiteral("Edit Category"));
    tVorlaneCategory category(nullptr);
    FillEditorTestCategory(category);
    editor.LoadFrom(category);
    editor.show();
    EXPECT_EQ(editor.CIcon->count(), 32);
    EXPECT_FALSE(testsupport::SaveScreenshot(&editor, "category_editor").isEmpty());
}

}  // namespace
