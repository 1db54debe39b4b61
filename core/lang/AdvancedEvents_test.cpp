/*
 * Checks the token grammar, the variables and directives, the handling of faults and the loading
 * of variables.ini. Most tests share a fixture that owns a language built on a fake machine, so
 * the clock, locale and addresses are fixed and the expected texts can be written out exactly.
 * Tables of text and expected result are run through one expansion call, and rows of a table may
 * build on what earlier rows stored. The tests of the program-wide instance and of the registry
 * work on state outside the fixture.
 */
#include "core/lang/AdvancedEvents.h"

#include <gtest/gtest.h>

#include "platform/settings/Registry.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/env/WaitUntil.h"

#include <QElapsedTimer>
#include <QFile>

#include <stdexcept>

using namespace lang;

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// A machine whose clock, locale and answers the test decides.
struct FakeEnvironment : LanguageEnvironment {
    // The hour lies after noon so that the 12-hour and 24-hour forms differ, and the one-digit
    // day, minute and second show the padding with zeros.
    QDateTime now{QDate(2026, 3, 5), QTime(14, 7, 9, 45)};  // a Thursday afternoon
    QLocale locale = QLocale::c();
    QString kiosk;
    QString folder;
    QDateTime Now() const override { return now; }
    // Larger than 2147483647, so a tick count printed as a signed number would come out negative
    // and fail.
    quint32 TickCount() const override { return 4000000123u; }
    QLocale Locale() const override { return locale; }
    QSize PrimaryScreenSize() const override { return QSize(1920, 1080); }
    QString LocalIPAddress() const override { return "10.1.2.3"; }
    QString MacAddress() const override { return "00-1A-2B-3C-4D-5E"; }
    QString KioskName() const override { return kiosk; }
    QString ProgramFolder() const override { return folder; }
};

class Language : public ::testing::Test {
protected:
    Language()
    {
        auto e = std::make_unique<FakeEnvironment>();
        // The pointer is taken before the move, which empties e. The language owns the object, so
        // env may be used to change the clock, locale or folder for as long as lang lives.
        env = e.get();
        lang = std::make_unique<VariableLanguage>(std::move(e));
    }
    QString Sub(const QString& text) { return lang->SubstituteVariables(text); }

    FakeEnvironment* env = nullptr;
    std::unique_ptr<VariableLanguage> lang;
};

// Both texts are UTF-8, so the comparisons convert the expected one with fromUtf8.
struct Expansion {
    const char* text;
    const char* expected;
};

}  // namespace

TEST(TokenGrammar, BodyExtent)
{
    struct T {
        const char* rest;
        int length;
    };
    // The long row shows which signs do not end a name: all 19 characters up to the space belong
    // to it. "_time:x" stops before its colon at 5, while "_null:cd" includes the colon and gives
    // 6.
    for (const T& t : std::initializer_list<T>{
             {"price EUR", 5}, {"price.", 6}, {"price", 5}, {"a+b", 1}, {"a$$b", 1}, {"list[2] x", 7},
             {"a/b", 1}, {"a\\b", 1}, {"a'b", 1}, {"a\"b", 1}, {"a:b", 1}, {"a,b", 1}, {"a\tb", 1},
             {"a-b*c=d(e)<f>!&?;#g h", 19}, {"_null:cd", 6}, {"_NULL:cd", 6}, {"_time:x", 5},
             {"_eval[1+[2]]tail", 12}, {"_EVAL[1", 7}, {"_datefmt[hh:nn] x", 15}, {"_rss[1,2,title]", 15},
             {"_jumpif[a,b]", 12}, {"_setif[$$x,1,1]", 15}, {"_quitif[1]", 10}, {"_timeoutif[1]", 13},
             {"", 0}, {" x", 0}}) {
        EXPECT_EQ(VariableTokenLength(QString::fromUtf8(t.rest)), t.length) << t.rest;
    }
    EXPECT_EQ(FindClosingBracket("a]b", true), 1);
    // The inner pair is skipped: the depth starts at 1, rises to 2 at index 0, falls to 1 at index
    // 2 and reaches 0 at index 4.
    EXPECT_EQ(FindClosingBracket("[a]b]", true), 4);
    EXPECT_EQ(FindClosingBracket("x[a[b]c]d", false), 7);
    // When nothing closes the bracket the result is the text's length, 3, whether or not the walk
    // started inside one.
    EXPECT_EQ(FindClosingBracket("abc", true), 3);
    EXPECT_EQ(FindClosingBracket("abc", false), 3);
}

TEST_F(Language, UserVariablesExpand)
{
    lang->UserVariables.SetValue("price", "12");
    lang->UserVariables.SetValue("a", "1");
    lang->UserVariables.SetValue("b", "2");
    // The brackets are part of an ordinary name here; the table has no notion of an index.
    lang->UserVariables.SetValue("list[2]", "second");
    lang->UserVariables.SetValue("raw", "$$a");
    // "$$price." comes out empty because the dot belongs to the name and no variable is called
    // "price.". "$$ $$a" begins with an empty name, which expands to nothing and leaves the space
    // before "1".
    for (const Expansion& e : std::initializer_list<Expansion>{
             {"Total: $$price EUR", "Total: 12 EUR"},
             {"Total: $$price.", "Total: "},
             {"$$PRICE", "12"},
             {"$$a+$$b", "1+2"},
             {"$$list[2]!", "second!"},
             {"$$raw", "$$a"},               // an inserted value is never scanned again
             {"x$$unknown y", "x y"},
             {"end $$", "end "},
             {"$$ $$a", " 1"},
             {"no tokens", "no tokens"},
             {"$a $", "$a $"},
         }) {
        EXPECT_EQ(Sub(e.text), QString::fromUtf8(e.expected)) << e.text;
    }
}

TEST_F(Language, SystemVariablesFollowClockAndLocale)
{
    for (const Expansion& e : std::initializer_list<Expansion>{
             {"$$_time", "14:07:09"}, {"$$_TIME", "14:07:09"}, {"$$_date", "5 Mar 2026"},
             {"$$_now", "5 Mar 2026 14:07:09"}, {"$$_hour24", "14"}, {"$$_hour12", "02"}, {"$$_min", "07"},
             {"$$_sec", "09"}, {"$$_dow", "Thursday"}, {"$$_ampm", "PM"}, {"$$_day", "05"}, {"$$_month", "03"},
             {"$$_monthname", "March"}, {"$$_year", "2026"}, {"$$_tick", "4000000123"},
             {"$$_datefmt[dd/mm/yyyy hh:nn:ss]", "05/03/2026 14:07:09"},
         }) {
        lang->TimeDependent = false;
        EXPECT_EQ(Sub(e.text), QString::fromUtf8(e.expected)) << e.text;
        // Every name in this table reads the clock or the tick count, so each must raise the flag
        // by itself.
        EXPECT_TRUE(lang->TimeDependent) << e.text;
    }

    env->now = QDateTime(QDate(2026, 12, 31), QTime(0, 0));
    EXPECT_EQ(Sub("$$_now"), "31 Dec 2026");  // no time at exactly midnight
    // Hour 0 is shown as 12 on the 12-hour clock, not as 00.
    EXPECT_EQ(Sub("$$_hour12 $$_ampm"), "12 AM");

    env->locale = QLocale(QLocale::German, QLocale::Germany);
    // The hour is now a single digit, so the German time shows its leading zero as well.
    env->now = QDateTime(QDate(2026, 3, 5), QTime(9, 7, 9));
    EXPECT_EQ(Sub("$$_date $$_time"), "05.03.26 09:07:09");
    EXPECT_EQ(Sub("$$_dow, $$_monthname"), QString::fromUtf8("Donnerstag, März"));
    EXPECT_EQ(Sub("$$_datefmt[dd/mm/yyyy]"), "05.03.2026");  // "/" is the locale's separator
    // The decimal comma comes from the locale and applies to the result; the "/" in the formula
    // stays a division, unlike the "/" in a date pattern.
    EXPECT_EQ(Sub("$$_eval[1 / 2 + 1]"), "1,5");
}

TEST_F(Language, MachineAndPlaceholderVariables)
{
    lang->CurrentPageId = "1234";
    lang->CurrentPageName = "Welcome";
    lang->ChannelScript = "news.vls";
    // "$$_null" without its colon is not the empty token and is echoed like any unknown name, as
    // is "$$_Foo". The mixed case of "$$_PageName" shows that system names are matched in any
    // case.
    for (const Expansion& e : std::initializer_list<Expansion>{
             {"$$_ipaddress", "10.1.2.3"}, {"$$_macaddress", "00-1A-2B-3C-4D-5E"}, {"$$_screenwidth", "1920"},
             {"$$_screenheight", "1080"}, {"ab$$_null:cd", "abcd"}, {"$$_volumeleft", "75"},
             {"$$_volumeright", "75"}, {"$$_channelscript", "news.vls"}, {"$$_pageid", "1234"},
             {"$$_PageName", "Welcome"}, {"$$_playername", "<Player Name>"},
             {"$$_sequencenumber", "<Sequence Number>"}, {"$$_playerdesc", "<Player Description>"},
             {"$$_monitorno", "<Monitor>"}, {"$$_machineid", "<MachineID>"},
             {"$$_errorhappened", "<ErrorHappened>"}, {"$$_lasterror", "<Last Error Message>"},
             {"$$_projectid", "<Project GUID>"}, {"$$_projectname", "<Project Name>"},
             {"$$_projectmedia", "<Media Path>"}, {"$$_projectscripts", "<Scripts Path>"},
             {"$$_projecthelpers", "<Helpers Path>"}, {"$$_Foo", "_foo"}, {"$$_null", "_null"},
         }) {
        // Starting from true proves that the expansion itself clears the flag, not merely that
        // nothing sets it.
        lang->TimeDependent = true;
        EXPECT_EQ(Sub(e.text), QString::fromUtf8(e.expected)) << e.text;
        EXPECT_FALSE(lang->TimeDependent) << e.text;
    }
    // The name is asked for again at each expansion, so a change on the machine shows at once in
    // the same language object.
    env->kiosk = "Lobby";
    EXPECT_EQ(Sub("$$_playername"), "Lobby");
}

// A host adds its own values through the hook without touching the grammar.
TEST(LanguageHost, HostVariableOverridesPlaceholders)
{
    struct HostLanguage : VariableLanguage {
        std::optional<QString> HostVariable(const QString& name) override
        {
            // Answers a single name and leaves the others to the base class, so "$$_projectid" in
            // the text below still gives its placeholder.
            if (name == u"_monitorno")
                return QStringLiteral("2");
            return VariableLanguage::HostVariable(name);
        }
    };
    VariableLanguage::SetInstance(std::make_unique<HostLanguage>());
    EXPECT_EQ(SubstituteVariables("$$_monitorno/$$_projectid/$$_eval[1+1]"), "2/<Project GUID>/2");
    // The instance is shared by the whole program, so the host's variant has to be removed or
    // later tests would run with it. The next call then creates a plain language.
    VariableLanguage::SetInstance(nullptr);
    EXPECT_EQ(SubstituteVariables("$$_monitorno"), "<Monitor>");
}

TEST_F(Language, EvalDirective)
{
    lang->UserVariables.SetValue("a", "1");
    lang->UserVariables.SetValue("b", "2");
    // In "[$$_eval[(1+2)*3]]" only the first "]" closes the directive, and the second stays as
    // text around the 9. "-8 ^ 2" gives 64 because the minus belongs to the 8. The unclosed "2 *
    // (3" takes the rest of the text and still yields a result.
    for (const Expansion& e : std::initializer_list<Expansion>{
             {"$$_eval[$$a + $$b]", "3"}, {"$$_eval[$$a+$$b]", "3"}, {"$$_eval[2*(3+4)]", "14"},
             {"$$_eval[3 - -2]", "5"}, {"$$_eval[-8 ^ 2]", "64"}, {"$$_eval[10 / 4]", "2.5"},
             {"$$_eval[]", ""}, {"[$$_eval[(1+2)*3]]", "[9]"}, {"$$_eval[2 * (3", "3"},
             {"$$_EVAL[SQRT(16)]", "4"},
         }) {
        EXPECT_EQ(Sub(e.text), QString::fromUtf8(e.expected)) << e.text;
    }
    // A formula holding another "$$_eval[" is evaluated without expanding anything.
    EXPECT_EQ(lang->EvaluateExpressionText("$$a + $$_eval[1]"), "0");
    // With no nested directive the variable is expanded first, so the engine sees "1 + 5".
    EXPECT_EQ(lang->EvaluateExpressionText("$$a + 5"), "6");
}

TEST_F(Language, ConditionDirectives)
{
    // The lists record each call in order, so the checks cover both the arguments and the absence
    // of extra calls.
    QStringList jumps;
    QList<bool> quits;
    lang->JumpHandler = [&](const QString& page) { jumps << page; };
    lang->QuitHandler = [&](bool timeout) { quits << timeout; };

    EXPECT_EQ(Sub("$$_jumpif[1234,1.5]"), "1.5");
    EXPECT_EQ(Sub("$$_jumpif[1234,abc]"), "abc");
    EXPECT_EQ(Sub("$$_jumpif[1234,0]"), "0");
    // The three conditions so far gave "1.5", "abc" and "0". Their values appear in the output,
    // but none is a non-zero whole number, so no jump may have happened.
    EXPECT_TRUE(jumps.isEmpty());
    EXPECT_EQ(Sub("$$_jumpif[1234,2 > 1]"), "1");
    EXPECT_EQ(Sub("$$_jumpif[ABC,-3]"), "-3");  // arguments arrive lower-cased
    EXPECT_EQ(Sub("$$_jumpif[5]"), "5");          // no comma: empty page id
    // Three true conditions make three jumps, and the last one has an empty page id because its
    // directive had no comma.
    EXPECT_EQ(jumps, (QStringList{"1234", "abc", ""}));

    EXPECT_EQ(Sub("$$_quitif[1 = 2]"), "0");
    EXPECT_EQ(Sub("$$_quitif[1 = 1]"), "1");
    EXPECT_EQ(Sub("$$_timeoutif[2]"), "2");
    // A quoted text keeps its quotes in the result, so it does not read as a number and causes no
    // quit.
    EXPECT_EQ(Sub("$$_timeoutif[\" 1\"]"), "\" 1\"");
    // Only the true conditions called the handler: false came from the quit directive and true
    // from the timeout one.
    EXPECT_EQ(quits, (QList<bool>{false, true}));

    // Without handlers the directives only expand.
    lang->JumpHandler = nullptr;
    lang->QuitHandler = nullptr;
    // Each directive leaves its condition's value in the text, so two values of "1" stand side by
    // side as "11".
    EXPECT_EQ(Sub("$$_jumpif[9,1]$$_quitif[1]"), "11");
}

TEST_F(Language, SetIfDirective)
{
    lang->UserVariables.SetValue("name", "Ann");
    // The first row stores a value and the others must not replace it: they lack the "$$", the
    // value or the condition, or their condition is zero or a fraction. A malformed directive
    // gives an empty text, a refused condition gives its value.
    for (const Expansion& e : std::initializer_list<Expansion>{
             {"$$_setif[$$greeting,Hello,1]", "1"},
             {"$$_setif[greeting,Other,1]", ""},
             {"$$_setif[$$greeting,,1]", ""},
             {"$$_setif[$$greeting,Other]", ""},
             {"$$_setif[$$greeting,Other,0]", "0"},
             {"$$_setif[$$greeting,Other,1.5]", "1.5"},
             {"$$_setif[$$greeting,Other,1 < 0]", "0"},
         }) {
        EXPECT_EQ(Sub(e.text), QString::fromUtf8(e.expected)) << e.text;
    }
    EXPECT_EQ(lang->UserVariables.GetValue("greeting"), "hello");  // the lower-casing reaches the value
    EXPECT_TRUE(lang->VariablesChanged);
    EXPECT_TRUE(lang->VariablesChangedForDebug);

    // The value is expanded again when it is stored.
    EXPECT_EQ(Sub("$$_setif[$$who,$$name,2 > 1]"), "1");
    // The directive stored the expansion of "$$name", not the token. "Ann" keeps its capital
    // because only the directive's own text was lowered.
    EXPECT_EQ(lang->UserVariables.GetValue("who"), "Ann");
}

TEST_F(Language, RssDirective)
{
    EXPECT_EQ(Sub("$$_rss[1,0,title]"), "");  // no providers registered

    QList<std::tuple<int, int, int>> asked;
    // The provider writes its three arguments into the text, so "f1s3k0" proves that feed 1, story
    // 3 and kind 0 arrived. Feed 99 stands for a provider that fails.
    lang->RssTextProvider = [&](qint32 feed, qint32 story, QString& text, int kind) {
        asked.append({feed, story, kind});
        if (feed == 99)
            throw std::runtime_error("no such feed");
        text = QString("f%1s%2k%3").arg(feed).arg(story).arg(kind);
    };
    lang->RssDateProvider = [](qint32, qint32) { return QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)); };
    lang->UserVariables.SetValue("feed", "7");
    // The spaces around the 2 check that the story index is trimmed after its variable has been
    // expanded.
    lang->UserVariables.SetValue("story", " 2 ");
    // The failing rows share one result, an empty field: an unknown field name, an index that is
    // not a number, a missing comma, a provider that throws and a division by zero inside an
    // argument. That last fault stays within the field instead of ending the whole text.
    for (const Expansion& e : std::initializer_list<Expansion>{
             {"$$_rss[1,0,title]", "f1s0k0"}, {"$$_rss[1,0,STORY]", "f1s0k1"}, {"$$_rss[1,0,mediafile]", "f1s0k2"},
             {"$$_rss[1,0,mediadesc]", "f1s0k3"}, {"$$_rss[1,0,url]", "f1s0k4"}, {"$$_rss[1, 3 ,title]", "f1s3k0"},
             {"$$_rss[$$feed,$$story,title]", "f7s2k0"}, {"$$_rss[1,0,pubdate,dd/mm/yyyy]", "02/01/2025"},
             {"$$_rss[1,0,pubdate]", "2 Jan 2025 03:04:05"}, {"$$_rss[1,0,other]", ""}, {"$$_rss[x,0,title]", ""},
             {"$$_rss[1,y,title]", ""}, {"$$_rss[1]", ""}, {"$$_rss[99,0,title]", ""},
             {"$$_rss[$$_eval[1/0],0,title]", ""},
         }) {
        EXPECT_EQ(Sub(e.text), QString::fromUtf8(e.expected)) << e.text;
    }
}

TEST_F(Language, ArithmeticFaultEndsTheWholeExpansion)
{
    QString error;
    // Even the plain text before the faulty token is lost, since a fault yields no partial result.
    EXPECT_EQ(lang->SubstituteVariables("before $$_eval[1 / 0] after", &error), "");
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(lang->LastError().isEmpty());

    // A fault in the condition of a directive, and one in a value being stored, end it too.
    for (const char* text : {"$$_jumpif[1,5 DIV 0]", "$$_setif[$$x,$$_eval[5 MOD 0],1]", "a$$_eval[SQRT(-4)]"}) {
        // The string is written only when a fault occurs, so without clearing it a message from
        // the previous round would satisfy the check below.
        error.clear();
        EXPECT_EQ(lang->SubstituteVariables(text, &error), "") << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    // The index -1 means that the name is absent: the value faulted while being expanded, before
    // anything was stored.
    EXPECT_EQ(lang->UserVariables.IndexOfName("x"), -1);

    // The language is usable again afterwards, and a good call clears the error.
    EXPECT_EQ(lang->SubstituteVariables("$$_eval[1+1]", &error), "2");
    // LastError() is cleared at the start of each outermost call, whereas the local error string
    // still holds its earlier message.
    EXPECT_TRUE(lang->LastError().isEmpty());

    EXPECT_EQ(lang->EvaluateExpressionText("1 / 0", &error), "");
    // An assignment reports the fault as false and leaves the table without the name.
    EXPECT_FALSE(lang->SetUserVariable("y", "$$_eval[1/0]", "test"));
    EXPECT_EQ(lang->UserVariables.IndexOfName("y"), -1);
}

TEST_F(Language, NestedExpansionKeepsTimeDependence)
{
    lang->UserVariables.SetValue("a", "1");
    // In the first text "$$_time" raises the flag and the formula then expands "$$a" one level
    // deeper. If that inner expansion cleared the flag, the clock's use would be forgotten. The
    // last text has the opposite order.
    for (const char* text : {"$$_time $$_eval[$$a + 1]", "$$_time $$_setif[$$x,$$a,1]", "$$_sec$$_rss[$$a,1,title]",
                             "$$_eval[$$a + 1] $$_time"}) {
        Sub(text);
        EXPECT_TRUE(lang->TimeDependent) << text;
    }
    Sub("$$_eval[$$a + 1]");
    // The expansions before this one left the flag set, so a false here shows that a new outermost
    // call starts it afresh.
    EXPECT_FALSE(lang->TimeDependent);
}

TEST_F(Language, SetUserVariable)
{
    lang->UserVariables.SetValue("name", "Ann");
    EXPECT_FALSE(lang->SetUserVariable("", "x", "test"));
    // A refused name must not look like a change to whoever watches the flags.
    EXPECT_FALSE(lang->VariablesChanged);
    EXPECT_TRUE(lang->SetUserVariable("Greeting", "Hi $$name", "test"));
    EXPECT_TRUE(lang->VariablesChanged && lang->VariablesChangedForDebug);
    EXPECT_TRUE(lang->SetUserVariable("GREETING", "Bye", "test"));
    // "Greeting" and "GREETING" are one entry, which together with "name" makes two.
    ASSERT_EQ(lang->UserVariables.Count(), 2);
    EXPECT_EQ(lang->UserVariables.Node(1).name, "Greeting");  // the first spelling stays
    EXPECT_EQ(lang->UserVariables.GetValue("greeting"), "Bye");
}

TEST(QuickLookup, NamesMatchIgnoringAsciiCaseOnly)
{
    tQuickLookup table;
    table.SetValue("Straße", "1");
    table.SetValue("abc", "2");
    // "ß" is left as it is and compared exactly, while the letters around it match in either case.
    EXPECT_EQ(table.IndexOfName("STRAßE"), 0);
    EXPECT_EQ(table.IndexOfName("ABC"), 1);
    EXPECT_EQ(table.IndexOfName(QString::fromUtf8("ÄBC")), -1);
    table.SetValue(QString::fromUtf8("Ä"), "3");
    EXPECT_EQ(table.IndexOfName(QString::fromUtf8("ä")), -1);  // only A to Z fold
    EXPECT_EQ(table.GetValue("missing"), "");
}

TEST_F(Language, VariableLinesFromFile)
{
    lang->UserVariables.SetValue("name", "Ann");
    // Five of the lines store nothing: a system name, an empty name, a missing "$$", a missing "="
    // and a value that faults. "$$NAME=Bob" changes the existing "name" rather than adding one.
    lang->LoadVariableLines({
        "$$greeting=Hello $$name", "$$_ipaddress=1.2.3.4", "$$=x", "name=x", "$$noequals", "$$a=b=c",
        "$$spaced name = v ", "$$bad=$$_eval[1/0]", "$$after=ok", "$$NAME=Bob", "$$later=$$name",
    });
    EXPECT_EQ(lang->UserVariables.GetValue("greeting"), "Hello Ann");
    EXPECT_EQ(lang->UserVariables.GetValue("a"), "b=c");
    // Nothing is trimmed, so the space before the "=" belongs to the name and those after it to
    // the value.
    EXPECT_EQ(lang->UserVariables.GetValue("spaced name "), " v ");
    EXPECT_EQ(lang->UserVariables.IndexOfName("bad"), -1);
    EXPECT_EQ(lang->UserVariables.GetValue("after"), "ok");
    // The line stands after "$$NAME=Bob" and so sees the new value, while "greeting" was expanded
    // earlier with "Ann".
    EXPECT_EQ(lang->UserVariables.GetValue("later"), "Bob");
    EXPECT_EQ(lang->UserVariables.IndexOfName("_ipaddress"), -1);
    EXPECT_EQ(lang->UserVariables.IndexOfName(""), -1);
    // The six are name, greeting, a, "spaced name ", after and later.
    EXPECT_EQ(lang->UserVariables.Count(), 6);
    EXPECT_FALSE(lang->VariablesChanged);
    EXPECT_FALSE(lang->VariablesChangedForDebug);
}

TEST_F(Language, VariablesIniStaticThenDynamic)
{
    env->folder = testsupport::MakeTempFolder("vars");
    QFile file(env->folder + "/variables.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file mixes both kinds of line ending and writes the second section's name with a
    // capital. Neither may matter: "Hi Leeds" must come without a trailing CR, and "dynamic" must
    // replace "static".
    file.write("[static]\r\n$$city=Leeds\r\n$$greeting=Hi $$city\r\n$$mode=static\r\n"
               "[Dynamic]\n$$mode=dynamic\n$$_tick=5\n");
    file.close();
    lang->UserVariables.SetValue("kept", "old");
    EXPECT_TRUE(lang->LoadVariablesIni());
    EXPECT_EQ(lang->UserVariables.GetValue("greeting"), "Hi Leeds");
    EXPECT_EQ(lang->UserVariables.GetValue("mode"), "dynamic");
    EXPECT_EQ(lang->UserVariables.GetValue("kept"), "old");
    // Loading adds to the table without emptying it: kept, city, greeting and mode are there, and
    // the "_tick" line is skipped.
    EXPECT_EQ(lang->UserVariables.Count(), 4);

    env->folder = testsupport::MakeTempFolder("none");
    EXPECT_TRUE(lang->LoadVariablesIni());  // a missing file loads nothing
    EXPECT_EQ(lang->UserVariables.Count(), 4);
}

// A file of 200,000 variables (a bad copy, or an attacker's) loads in time in proportion to its
// size: each name is found through the table's index, not by a walk through the names before it.
TEST_F(Language, AVariablesIniOfManyVariablesLoadsInTimeInProportion)
{
    env->folder = testsupport::MakeTempFolder("vars");
    QByteArray bytes = "[static]\r\n";
    for (int i = 0; i < 200000; ++i)
        bytes += "$$Var" + QByteArray::number(i) + "=v" + QByteArray::number(i) + "\r\n";
    // The other spelling of an existing name must find the entry among the 200,000 and change it,
    // so the count stays the same.
    bytes += "[dynamic]\r\n$$VAR7=changed\r\n";
    QFile file(env->folder + "/variables.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QElapsedTimer took;
    // Timing starts after the file has been written, so only reading and storing are measured.
    took.start();
    EXPECT_TRUE(lang->LoadVariablesIni());
    const qint64 ms = took.elapsed();
    EXPECT_EQ(lang->UserVariables.Count(), 200000);
    EXPECT_EQ(lang->UserVariables.GetValue("var199999"), "v199999");
    EXPECT_EQ(lang->UserVariables.GetValue("Var7"), "changed") << "a later section's value replaces the first";
    EXPECT_EQ(lang->UserVariables.Node(7).name, "Var7") << "the name keeps its first spelling";
    EXPECT_LT(ms, 10000 * testsupport::kLoadAllowance) << "loading took " << ms << " ms";
}

TEST(LanguageMachine, PlayerNameFromTheRegistry)
{
    // Built without a fake, so the real environment reads the registry.
    VariableLanguage language;
    EXPECT_EQ(language.SubstituteVariables("$$_playername"), "<Player Name>");  // no key
    platform::Registry registry(platform::RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("Software\\Quenlow\\Pellomar", true));
    registry.WriteString("_KioskName", "");
    // An empty value counts as no name, so the placeholder remains.
    EXPECT_EQ(language.SubstituteVariables("$$_playername"), "<Player Name>");  // empty value
    registry.WriteString("_KioskName", "Lobby East");
    // The same language object picks up the new value because the key is read at every expansion.
    // The code asks for "_kioskname" and the key in another spelling, so the match ignores case.
    EXPECT_EQ(language.SubstituteVariables("$$_playername"), "Lobby East");
}

TEST(EventScript, LinesSplitAtLineFeeds)
{
    tAdvancedEvents script;
    script.SetText("a\n\nb\n");
    EXPECT_EQ(script.Lines(), (QStringList{"a", "b"}));
    // The text does not come back unchanged: the empty line and the final line feed are gone.
    EXPECT_EQ(script.GetText(), "a\nb");
    script.SetText("$$x=1\r\n$$y=2");
    EXPECT_EQ(script.Lines(), (QStringList{"$$x=1\r", "$$y=2"}));
    script.SetText("");
    // Splitting an empty text gives one empty piece, which is dropped, and the lines of the
    // previous text are gone as well.
    EXPECT_TRUE(script.Lines().isEmpty());
    EXPECT_EQ(script.GetText(), "");
}

TEST(Vocabulary, PublishedLists)
{
    EXPECT_EQ(EventNames.size(), 4);
    // The counts pin the published vocabulary, so an entry added or removed by accident is
    // noticed.
    EXPECT_EQ(TokenTemplates.size(), 48);
    EXPECT_EQ(SystemVariableNames.size(), 34);
    // Every system name is one the language answers by itself rather than echoing it back.
    VariableLanguage language(std::make_unique<FakeEnvironment>());
    // The fake machine has non-empty addresses, and no page is set, so some names answer with an
    // empty text. That still passes, because only the echo of an unknown name would equal the name
    // itself.
    for (const QString& name : SystemVariableNames)
        EXPECT_NE(language.ResolveBuiltInVariable(name), name) << name.toStdString();
}
