#include "scripts/ScriptGroupFile.h"

#include "testsupport/env/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Bytes of a name in the groups file and the name they give: UTF-8 characters stay whole even
// where one of their bytes equals an escape; escapes stand only outside them.
TEST(ScriptGroupFileTest, DecodesEscapesOnlyOutsideCharacters)
{
    const struct {
        QByteArray bytes;
        const char* name;  // UTF-8
    } cases[] = {
        {"plain", "plain"},
        {"\xb0q\xb0", "\"q\""},
        {"\xc5" "a\xfc", "<a>"},
        {"\xe5" "a\xdc", "<a>"},                                      // the other case of the escape letters
        {"\xc3\xbc\xc3\x9c\xc3\xa5\xc3\x85\xc2\xb0", "üÜåÅ°"},         // never ">", "<" or '"'
        {"\xc5\xb0\xc5\xb1", "Űű"},                                   // a lead byte 197 followed by 176
        {"\xc5\xb0\xb0", "Ű\""},
        {"\xe6\x97\xa5\xf0\x9f\x8e\x89", "日🎉"},
        {"a\xc3", "aÃ"},                                              // a character cut short
        {"\xc0\x80", "À\xc2\x80"},                                    // an overlong form is no character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(DecodeGroupName(c.bytes), QString::fromUtf8(c.name));
    }
    const QString odd = QString::fromUtf8("\"<Űü>\" 日");
    EXPECT_EQ(DecodeGroupName(EncodeGroupName(odd)), odd);
    EXPECT_EQ(EncodeGroupName(odd), QByteArray("\xb0\xc5\xc5\xb0\xc3\xbc\xfc\xb0 \xe6\x97\xa5"));
}

// Nodes written and read back come back as they were, whatever their names hold: a group whose
// name ends in "=" keeps its sub-group and its scripts, a name with "<" right before a quote does
// not turn into another letter, and a line break does not split a line.
TEST(ScriptGroupFileTest, NodesComeBackWhateverTheirNamesHold)
{
    const std::vector<TScriptGroupLine> written = {
        {"", 7, false, "Ungrouped"},
        {"", 1, false, "Totals="},
        {"Totals=", 3, false, "Sub=\"x\""},
        {"Sub=\"x\"", 0, true, "deep.vls"},
        {"Totals=", 0, true, "sums.vls"},
        {"", 2, false, QString::fromUtf8("a<\"b\" <\"\"> Ű")},
        {QString::fromUtf8("a<\"b\" <\"\"> Ű"), 0, true, "quoted.vls"},
        {"", 4, false, "two\nlines\r\tand &#65; & &# &amp;"},
        {"two\nlines\r\tand &#65; & &# &amp;", 0, true, QString::fromUtf8("日本 🎉.vls")},
    };
    QByteArray file = "<xml>\r\n";
    for (const TScriptGroupLine& node : written) {
        const QByteArray line = ScriptGroupFileLine(node);
        EXPECT_FALSE(line.contains('\n') || line.contains('\r')) << line.toStdString();
        file += line + "\r\n";
    }
    file += "</xml>\r\n";
    const std::vector<TScriptGroupLine> read = ParseScriptGroupFile(file);
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(written[i].name.toStdString());
        EXPECT_EQ(read[i].parent, written[i].parent);
        EXPECT_EQ(read[i].name, written[i].name);
        EXPECT_EQ(read[i].icon, written[i].icon);
        EXPECT_EQ(read[i].isScript, written[i].isScript);
    }

    // A file as the writer before wrote it: a parent ending in "=" is found all the same.
    const QByteArray older = " <node><name parent=\"Totals=\" image=\"0\" folder=\"-1\">sums.vls</name></node>";
    const auto old = ParseScriptGroupFile(older);
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0].parent, "Totals=");
    EXPECT_EQ(old[0].name, "sums.vls");
    EXPECT_TRUE(old[0].isScript);
}

}  // namespace
