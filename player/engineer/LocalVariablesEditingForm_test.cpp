// The local variables editor on real "variables.ini" files: names gain "$$", blank rows are
// dropped, the dynamic section is never written, a missing file starts empty, and names that
// would break the file are refused.
#include "player/engineer/LocalVariablesEditingForm.h"

#include "platform/files/Paths.h"
#include "platform/settings/IniFile.h"
#include "player/PlayerVariables.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/ReadOnlyFolder.h"
#include "testsupport/env/TestEnv.h"

#include <QFile>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

class LocalVariablesEditorTest : public ::testing::Test {
protected:
    void SetUp() override { folder = testsupport::MakeTempFolder(QStringLiteral("variables")) + u'/'; }
    QString Path() const { return folder + QStringLiteral("variables.ini"); }
    void WriteFile(const QByteArray& text)
    {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QString ReadFile() const
    {
        QFile f(Path());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    static QStringList Rows(QTableWidget* grid)
    {
        QStringList rows;
        for (int r = 0; r < grid->rowCount(); ++r) {
            const QString name = grid->item(r, 0) ? grid->item(r, 0)->text() : QString();
            const QString value = grid->item(r, 1) ? grid->item(r, 1)->text() : QString();
            if (!name.isEmpty() || !value.isEmpty())
                rows << name + u'=' + value;
        }
        return rows;
    }
    static void SetRow(QTableWidget* grid, int row, const QString& name, const QString& value)
    {
        // Typing into the last (blank) row makes a new blank row below it.
        grid->item(row, 0)->setText(name);
        grid->item(row, 1)->setText(value);
    }
    QString folder;
};

}  // namespace

TEST_F(LocalVariablesEditorTest, OpensBothSectionsAndSavesOnlyTheStaticOne)
{
    WriteFile("[dynamic]\r\n$$price=4.99\r\nweather=sunny\r\n[static]\r\n$$shop=North\r\n");
    TfrmLocalVariablesEditor editor(nullptr, folder);
    EXPECT_EQ(Rows(editor.Dynamics), QStringList({"$$price=4.99", "$$weather=sunny"}));
    EXPECT_EQ(Rows(editor.Statics), QStringList({"$$shop=North"}));
    EXPECT_FALSE(editor.Dynamics->item(0, 1)->flags() & Qt::ItemIsEditable);

    // A name without "$$" gains it; a blank (or blanks only) name is dropped with its value.
    const int blank = editor.Statics->rowCount() - 1;
    SetRow(editor.Statics, blank, QStringLiteral("  till "), QStringLiteral("3"));
    SetRow(editor.Statics, editor.Statics->rowCount() - 1, QStringLiteral("   "), QStringLiteral("lost"));
    editor.btnSaveClick();
    EXPECT_EQ(editor.result(), int(mrOk));

    platform::IniFile ini(Path());
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("static")), QStringList({"$$shop=North", "$$till=3"}));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("dynamic")), QStringList({"$$price=4.99", "weather=sunny"}));
    EXPECT_FALSE(ReadFile().contains(QStringLiteral("lost")));
}

TEST_F(LocalVariablesEditorTest, DeletingEveryStaticRowLeavesAnEmptySectionAndTheDynamicOneAsItWas)
{
    const QByteArray dynamic = "[dynamic]\r\n$$a=1\r\n$$b=2\r\n";
    WriteFile(dynamic + "\r\n[static]\r\n$$x=9\r\n$$y=8\r\n");
    TfrmLocalVariablesEditor editor(nullptr, folder);
    while (editor.Statics->rowCount() > 1)
        editor.Statics->removeRow(0);
    editor.btnSaveClick();
    const QString text = ReadFile();
    EXPECT_TRUE(text.startsWith(QString::fromLatin1(dynamic))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[static]"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("$$x"))) << text.toStdString();
    EXPECT_TRUE(platform::IniFile(Path()).ReadSection(QStringLiteral("static")).isEmpty());
}

TEST_F(LocalVariablesEditorTest, AMissingFileOpensEmptyAndSavingCreatesIt)
{
    TfrmLocalVariablesEditor editor(nullptr, folder);
    EXPECT_TRUE(Rows(editor.Statics).isEmpty());
    EXPECT_TRUE(Rows(editor.Dynamics).isEmpty());
    SetRow(editor.Statics, 0, QStringLiteral("$$door"), QStringLiteral("open"));
    editor.btnSaveClick();
    EXPECT_EQ(platform::IniFile(Path()).ReadSectionValues(QStringLiteral("static")), QStringList({"$$door=open"}));
    EXPECT_FALSE(ReadFile().contains(QStringLiteral("[dynamic]")));
}

TEST_F(LocalVariablesEditorTest, CancelWritesNothing)
{
    WriteFile("[static]\r\n$$keep=1\r\n");
    TfrmLocalVariablesEditor editor(nullptr, folder);
    SetRow(editor.Statics, 0, QStringLiteral("$$keep"), QStringLiteral("changed"));
    editor.btnCancel->click();
    EXPECT_EQ(editor.result(), int(mrCancel));
    EXPECT_EQ(ReadFile(), QStringLiteral("[static]\r\n$$keep=1\r\n"));
}

TEST_F(LocalVariablesEditorTest, NamesThatWouldBreakTheFileAreRefusedAndNothingIsWritten)
{
    WriteFile("[static]\r\n$$keep=1\r\n[dynamic]\r\n$$d=2\r\n");
    const QString before = ReadFile();
    for (const QString& bad : {QStringLiteral("a=b"), QStringLiteral("[dynamic]"), QStringLiteral("two\nlines")}) {
        SCOPED_TRACE(bad.toStdString());
        TfrmLocalVariablesEditor editor(nullptr, folder);
        SetRow(editor.Statics, editor.Statics->rowCount() - 1, bad, QStringLiteral("x"));
        testsupport::MessageBoxAnswerer answers;
        editor.btnSaveClick();
        ASSERT_EQ(answers.Asked().size(), 1);
        EXPECT_TRUE(answers.Asked().first().text.startsWith(QStringLiteral("The variable cannot be saved")));
        EXPECT_NE(editor.result(), int(mrOk));
        EXPECT_EQ(ReadFile(), before);
    }
    EXPECT_EQ(NormaliseVariableName(QStringLiteral(" $$a ")), QStringLiteral("$$a"));
    EXPECT_TRUE(VariableNameProblem(QStringLiteral("$$fine_name")).isEmpty());
}

// A file that cannot be written (here a read-only folder) is said, and the form stays open with the
// edits, to save again or cancel; the file keeps what it held.
TEST_F(LocalVariablesEditorTest, ASaveThatFailsIsSaidAndTheFormStaysOpen)
{
    WriteFile("[static]\r\n$$keep=1\r\n");
    TfrmLocalVariablesEditor editor(nullptr, folder);
    SetRow(editor.Statics, 0, QStringLiteral("$$keep"), QStringLiteral("changed"));
    testsupport::MessageBoxAnswerer answers;
    {
        testsupport::ReadOnlyFolder readOnly(folder);
        editor.btnSaveClick();
    }
    ASSERT_EQ(answers.Asked().size(), 1);
    EXPECT_TRUE(answers.Asked().first().text.startsWith(QStringLiteral("The variables could not be saved")));
    EXPECT_NE(editor.result(), int(mrOk));
    EXPECT_EQ(ReadFile(), QStringLiteral("[static]\r\n$$keep=1\r\n"));
    EXPECT_EQ(Rows(editor.Statics), QStringList({"$$keep=changed"}));
}

// Values with quotes or blanks at either end are saved so that the profile reader gives them back
// whole: the bytes in the file are the quoting rule's, the editor shows them again as typed, and
// the player's own load of "variables.ini" (from the program folder) sets them as typed.
TEST_F(LocalVariablesEditorTest, ValuesKeepTheirOuterQuotesAndBlanks)
{
    const struct {
        const char* name;
        const char* value;
        const char* line;  // as it stands in the file
    } cases[] = {
        {"$$greet", "\"Hi\"", "$$greet=\"\"Hi\"\""},
        {"$$pad", "  x", "$$pad=\"  x\""},
        {"$$tail", "y ", "$$tail=\"y \""},
        {"$$single", "'q'", "$$single=\"'q'\""},
        {"$$inner", "a \"b\" c", "$$inner=a \"b\" c"},
        {"$$plain", "North", "$$plain=North"},
    };
    folder = platform::ExeFolder();
    QFile::remove(Path());
    {
        TfrmLocalVariablesEditor editor;
        for (const auto& c : cases)
            SetRow(editor.Statics, editor.Statics->rowCount() - 1, QString::fromUtf8(c.name), QString::fromUtf8(c.value));
        editor.btnSaveClick();
        ASSERT_EQ(editor.result(), int(mrOk));
    }
    const QString text = ReadFile();
    QStringList expected;
    for (const auto& c : cases) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.line) + QStringLiteral("\r\n"))) << c.line << "\n" << text.toStdString();
        expected << QString::fromUtf8(c.name) + u'=' + QString::fromUtf8(c.value);
    }
    TfrmLocalVariablesEditor again;
    EXPECT_EQ(Rows(again.Statics), expected);

    ASSERT_TRUE(LoadPlayerVariablesIni());
    for (const auto& c : cases)
        EXPECT_EQ(PlayerVariables().UserVariables.GetValue(QString::fromUtf8(c.name).mid(2)), QString::fromUtf8(c.value)) << c.name;
    QFile::remove(Path());
}
