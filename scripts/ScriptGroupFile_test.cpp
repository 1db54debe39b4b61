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

}  // namespace
