/*
 * Checks how playlist scripts go to and from their XML files, how the rules of a line decide
 * whether it may play, and how a script keeps its lines in order. Small helpers write one
 * attribute, parse one hand-made line element or put chosen bytes on disk, and many tests are
 * tables of cases walked by one loop. The player's hooks are state of the whole process: one test
 * installs a fake for its own scope, and the case of a run limit without a player relies on none
 * being installed. The default locale is shared in the same way, so the test that changes it sets
 * it to C again before it ends.
 */
#include "scripts/VorlaneScriptEngine.h"
#include "scripts/testdata/ManyScripts.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

#include <sys/stat.h>

#include "testsupport/env/FileSizeLimit.h"
#include "testsupport/env/TestEnv.h"
#include "text/FastXMLParser.h"

namespace {

// In the source tree (not beside __FILE__, which the compiler cache makes relative).
QString Fixture(const char* name)
{
    return testsupport::SourceFolder() + "/scripts/testdata/" + name;
}

// The mark keeps a file that cannot be opened apart from one that is empty; returning no bytes for
// both would let a comparison with an empty file pass.
QByteArray ReadAllOrMark(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// ASSERT_TRUE returns from the function it stands in, which is why this helper returns void. The
// file is closed when f goes out of scope, so the bytes are on hand for a load as soon as the call
// returns.
void WriteAll(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The number in braces counts from 0 among elements of the same name, and an attribute is asked
// for by adding its name in brackets, as in "vorlane.script.line{0}[dow]".
const QString kLine = QStringLiteral("vorlane.script.line{0}");

// Writes one line as the file would hold it and returns the text of one attribute.
QString WrittenAttribute(const TVorlaneScriptLine& line, const char* attribute)
{
    tXMLParser xml(false, true);
    line.WriteToXml(xml, kLine);
    // The text comes back still escaped, so the tables below expect "AB%20CD" for the identity "AB
    // CD".
    return xml.GetValue(kLine + "[" + attribute + "]");
}

// Reads a line from a line element with exactly these attributes.
std::unique_ptr<TVorlaneScriptLine> ReadLine(const QByteArray& attributes, const QByteArray& children = {})
{
    tXMLParser xml(false, true);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failure the caller still gets a line, never a null pointer, and its own checks go
    // on.
    EXPECT_TRUE(xml.LoadFromString("<?xml version=\"1.0\"?><vorlane><script><line " + attributes + ">" + children +
                                   "</line></script></vorlane>"));
    auto line = std::make_unique<TVorlaneScriptLine>();
    QString path = kLine;
    const tFastXMLTree* element = xml.FindNode(path, false);
    EXPECT_NE(element, nullptr);
    if (element)
        line->ReadFromNode(*element);
    return line;
}

// Fixes the stored form of each attribute by itself, so that a changed encoding names the
// attribute at fault. Texts are escaped byte by byte from UTF-8, with the dot escaped too: noon on
// 2 March 2024 is day 45353.5 counted from 30 December 1899 and is written "45353%2E5". Play mode
// numbers differ between memory and file: ListMode 0 is written as 1, 1 as 0, and 2 stays 2.
TEST(ScriptFile, EachAttributeIsWrittenInItsEncoding)
{
    // Hours and weeks are hex digits of four flags each, the earliest flag in the lowest bit.
    // Quarter 46 is digit 46 / 4 = 11, bit 2, hence the 4 in the twelfth place, and quarter 95 is
    // digit 23, bit 3, hence the final 8. The 53 weeks need 14 digits, the last with one used bit,
    // so with only week 53 off the text ends in 0 and not in E.
    struct Case
    {
        const char* attribute;
        // Runs on a newly built line, so a setter that does nothing shows the constructor's value:
        // all seven days on (7F) and an override of 120 seconds.
        std::function<void(TVorlaneScriptLine&)> set;
        // For the days the value is one two-digit number with Sunday in bit 0 and Saturday in bit
        // 6; those two alone make 0x01 + 0x40 = "41". Index 0 of the day flags has no place in it.
        const char* written;
    } cases[] = {
        {"start_dv", [](auto& l) { l.Start.Valid = true; }, "1"},
        {"start_dyr", [](auto& l) { l.Start.Date = QDate(2024, 3, 2); }, "2024"},
        {"start_dmn", [](auto& l) { l.Start.Date = QDate(2024, 3, 2); }, "3"},
        {"start_ddy", [](auto& l) { l.Start.Date = QDate(2024, 3, 2); }, "2"},
        {"start_th", [](auto& l) { l.Start.Time = QTime(7, 5, 59); }, "7"},
        {"start_tm", [](auto& l) { l.Start.Time = QTime(7, 5, 59); }, "5"},
        {"end_dv", [](auto& l) { l.End.Valid = false; }, "0"},
        {"end_dyr", [](auto& l) { l.End.Date = QDate(1999, 12, 31); }, "1999"},
        {"end_tm", [](auto& l) { l.End.Time = QTime(23, 59); }, "59"},
        {"dow", [](auto& l) { l.DaysOfWeek.fill(false); l.DaysOfWeek[1] = l.DaysOfWeek[7] = true; }, "41"},
        {"dow", [](auto&) {}, "7F"},
        {"tod", [](auto& l) { l.QuarterHours.fill(false); l.QuarterHours[0] = l.QuarterHours[95] = l.QuarterHours[46] = true; },
         "100000000004000000000008"},
        {"woy", [](auto& l) { l.WeeksOfYear[52] = false; }, "FFFFFFFFFFFFF0"},
        {"woy", [](auto& l) { l.WeeksOfYear.fill(false); l.WeeksOfYear[0] = l.WeeksOfYear[5] = l.WeeksOfYear[52] = true; },
         "12000000000001"},
        {"camid", [](auto& l) { l.LineID = "AB CD"; }, "AB%20CD"},
        {"act", [](auto& l) { l.Action = QString::fromUtf8("JPage 1%<\xc3\xa9>"); }, "JPage%201%25%3C%C3%A9%3E"},
        {"en", [](auto& l) { l.Enabled = false; }, "0"},
        {"locked", [](auto& l) { l.Locked = true; }, "1"},
        {"mr", [](auto& l) { l.MaxRunsEnabled = true; }, "1"},
        {"mrc", [](auto& l) { l.MaxRunCount = -3; }, "-3"},
        {"or", [](auto& l) { l.OverrideDuration = true; }, "1"},
        {"otv", [](auto&) {}, "120"},
        {"setvar", [](auto& l) { l.Variables.SetVariable = true; }, "1"},
        {"varname", [](auto& l) { l.Variables.VariableName = "$$a b"; }, "%24%24a%20b"},
        {"varlistinstcount", [](auto& l) { l.Variables.RememberPosition = true; }, "1"},
        {"varmode", [](auto& l) { l.Variables.ListMode = 0; }, "1"},
        {"varmode", [](auto& l) { l.Variables.ListMode = 1; }, "0"},
        {"varmode", [](auto& l) { l.Variables.ListMode = 2; }, "2"},
        {"add", [](auto& l) { l.AddedAt = QDateTime(QDate(2024, 3, 2), QTime(12, 0)); }, "45353%2E5"},
        {"add", [](auto& l) { l.AddedAt = QDateTime(QDate(1899, 12, 30), QTime(6, 0)); }, "0%2E25"},
    };
    for (const auto& c : cases) {
        // A new line for each case keeps one setter's change from showing up in the next case.
        TVorlaneScriptLine line;
        c.set(line);
        EXPECT_EQ(WrittenAttribute(line, c.attribute), c.written) << c.attribute << " " << c.written;
    }
}

TEST(ScriptFile, DecimalPointOfAddIsFixedWhateverTheLocale)
{
    // The default locale belongs to the whole process. Under German rules a number written through
    // it would get a comma; 18:00 is three quarters of a day, so the file must hold .75 with a
    // dot.
    QLocale::setDefault(QLocale(QLocale::German));
    TVorlaneScriptLine line;
    line.AddedAt = QDateTime(QDate(2024, 3, 2), QTime(18, 0));
    EXPECT_EQ(WrittenAttribute(line, "add"), "45353%2E75");
    // Set back before the reading checks, so that the comma is accepted under the C locale and
    // later tests do not inherit German number rules. The check above is an EXPECT, so this line
    // is reached even when it fails.
    QLocale::setDefault(QLocale::c());
    // A file from a machine with a decimal comma reads the same moment.
    EXPECT_EQ(ReadLine("add=\"45353%2C75\"")->AddedAt, line.AddedAt);
    // The comma is accepted unescaped as well as in its escaped form.
    EXPECT_EQ(ReadLine("add=\"45353,75\"")->AddedAt, line.AddedAt);
}

// Reading never refuses a line: what is missing or unreadable falls back, but not always to the
// value a new line has. Without attributes the line is disabled and has no days or hours, although
// a new line has them on, while its weeks all stay on. A maintainer who unifies these fallbacks
// changes which lines of incomplete files play.
TEST(ScriptFile, ReadingDecodesAndFallsBack)
{
    // Fallback dates are compared with those of another new line, so the test does not depend on
    // which dates the constructor picks.
    const TVorlaneScriptLine fresh;
    // The flag texts are read by position. A lone "4" for the days is the high digit, 0x40, which
    // is Saturday and not Tuesday; "7f" reads as 0x70 because a lower case digit counts as 0,
    // leaving indexes 5 to 7 on. In "fF" the first hour is therefore off and the second on. Text
    // that ends early leaves the remaining hours off but the remaining weeks on.
    struct Case
    {
        QByteArray attributes;
        // Date and time fall back separately: 29 February 2024 is kept although its hour 24 is
        // impossible, whereas 30 February drops the date. An escape cut off by the end of the text
        // uses the digits it has, so "%4" becomes character 4.
        std::function<bool(const TVorlaneScriptLine&)> holds;
        const char* what;
    } cases[] = {
        // A line element without attributes: booleans off, texts empty, numbers and dates at their defaults.
        {"", [](auto& l) { return !l.Enabled && !l.Start.Valid && !l.MaxRunsEnabled && l.Action.isEmpty(); }, "booleans and texts"},
        {"", [](auto& l) { return l.MaxRunCount == 0 && l.OverrideSeconds == 120 && l.Variables.ListMode == 1; }, "numbers"},
        {"", [&](auto& l) { return l.Start.Date == fresh.Start.Date && l.End.Date == fresh.End.Date; }, "dates"},
        {"", [](auto& l) { return l.LineID.size() == 26; }, "identity kept"},
        {"", [](auto& l) { return std::none_of(l.DaysOfWeek.begin(), l.DaysOfWeek.end(), [](bool b) { return b; }); }, "dow empty"},
        {"", [](auto& l) { return std::none_of(l.QuarterHours.begin(), l.QuarterHours.end(), [](bool b) { return b; }); }, "tod empty"},
        {"", [](auto& l) { return std::all_of(l.WeeksOfYear.begin(), l.WeeksOfYear.end(), [](bool b) { return b; }); }, "woy empty"},
        {"en=\"true\" mr=\"1\"", [](auto& l) { return !l.Enabled && l.MaxRunsEnabled; }, "only 1 is true"},
        {"dow=\"41\"", [](auto& l) { return l.DaysOfWeek[1] && l.DaysOfWeek[7] && !l.DaysOfWeek[2]; }, "dow bits"},
        {"dow=\"4\"", [](auto& l) { return l.DaysOfWeek[7] && !l.DaysOfWeek[3]; }, "dow one digit is the high digit"},
        {"dow=\"7f\"", [](auto& l) { return l.DaysOfWeek[5] && l.DaysOfWeek[7] && !l.DaysOfWeek[4]; }, "dow lower case reads 0"},
        {"tod=\"F\"", [](auto& l) { return l.QuarterHours[3] && !l.QuarterHours[4]; }, "tod short: missing hours off"},
        {"tod=\"fF\"", [](auto& l) { return !l.QuarterHours[0] && l.QuarterHours[4]; }, "tod lower case reads 0"},
        {"woy=\"0\"", [](auto& l) { return !l.WeeksOfYear[3] && l.WeeksOfYear[4] && l.WeeksOfYear[52]; }, "woy short: missing weeks on"},
        {"woy=\"FFFFFFFFFFFFFE\"", [](auto& l) { return !l.WeeksOfYear[52]; }, "woy week 53"},
        {"mrc=\"x\" otv=\"\"", [](auto& l) { return l.MaxRunCount == 0 && l.OverrideSeconds == 120; }, "unreadable numbers"},
        {"mrc=\"7\" otv=\"45\"", [](auto& l) { return l.MaxRunCount == 7 && l.OverrideSeconds == 45; }, "numbers"},
        {"varmode=\"1\"", [](auto& l) { return l.Variables.ListMode == 0; }, "varmode 1"},
        {"varmode=\"2\"", [](auto& l) { return l.Variables.ListMode == 2; }, "varmode 2"},
        {"varmode=\"0\"", [](auto& l) { return l.Variables.ListMode == 1; }, "varmode 0"},
        {"varmode=\"9\"", [](auto& l) { return l.Variables.ListMode == 1; }, "varmode other"},
        {"start_dyr=\"2024\" start_dmn=\"2\" start_ddy=\"30\"", [&](auto& l) { return l.Start.Date == fresh.Start.Date; }, "impossible date"},
        {"start_dyr=\"2024\" start_dmn=\"2\" start_ddy=\"29\" start_th=\"24\" start_tm=\"0\"",
         [&](auto& l) { return l.Start.Date == QDate(2024, 2, 29) && l.Start.Time.hour() == fresh.Start.Time.hour(); }, "impossible time"},
        {"end_th=\"6\" end_tm=\"7\"", [](auto& l) { return l.End.Time == QTime(6, 7, 0); }, "time without seconds"},
        {"act=\"J%4\"", [](auto& l) { return l.Action == QString(QChar(u'J')) + QChar(4); }, "short escape"},
        {"add=\"abc\"", [&](auto& l) { return l.AddedAt.date() == fresh.AddedAt.date(); }, "unreadable add"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.holds(*ReadLine(c.attributes))) << c.what << ": " << c.attributes.constData();
}

// The entries are read by index from 0 until one is missing. In the last case the elements have
// index 0 and 2, so the search ends at 1 and "c" is never reached. An element without text is not
// a gap: it gives an empty entry and keeps its place in the list.
TEST(ScriptFile, VariableListFromChildElements)
{
    struct Case
    {
        QByteArray children;
        QStringList expected;
    } cases[] = {
        {"", {}},
        {"<varlist>a%20b</varlist><varlist /><varlist>c</varlist>", {"a b", "", "c"}},
        {"<varlist>a</varlist><varlist>%20</varlist>", {"a"}},  // a blank last entry is dropped
        {"<varlist>%20</varlist>", {" "}},  // unless it is the only one
        {"<varlist>a</varlist><varlist{2}>c</varlist{2}>", {"a"}},  // stops at the first gap
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadLine("", c.children)->VariableList, c.expected) << c.children.constData();
}

TEST(ScriptFile, CanonicalFileRoundTripsByteForByte)
{
    tVorlaneScript script;
    ASSERT_TRUE(script.LoadFromFile(Fixture("canonical.vls")));
    // Stops the test on a wrong count, because GetLine returns nullptr for an index past the end
    // and the references below would be bound through it.
    ASSERT_EQ(script.Count(), 3);
    const TVorlaneScriptLine& page = *script.GetLine(0);
    EXPECT_EQ(page.GetPageID(), "Welcome Page");
    EXPECT_EQ(page.Start.Moment(), QDateTime(QDate(2024, 3, 2), QTime(10, 0)));
    EXPECT_TRUE(page.Start.Valid);
    EXPECT_EQ(page.LineID, "0123456789BCDFGHJKLMNPQRST");
    EXPECT_EQ(page.AddedAt, QDateTime(QDate(2024, 3, 2), QTime(12, 0)));
    const TVorlaneScriptLine& sub = *script.GetLine(1);
    EXPECT_TRUE(IsSubScriptLine(sub));
    EXPECT_EQ(sub.VariableList, (QStringList{"red", "", QString::fromUtf8("A <%> caf\xc3\xa9")}));
    EXPECT_EQ(sub.Variables, (tAutoLineVariables{true, "$$colour", 2, true}));
    EXPECT_TRUE(sub.Locked);
    EXPECT_EQ(script.Name, "Morning loop");
    EXPECT_EQ(script.Notes, "two\r\nlines");
    EXPECT_EQ(script.Mode, 1);
    EXPECT_EQ(script.LinesPerLoop, 2);
    EXPECT_TRUE(script.MaintainPosition);

    const QString out = testsupport::MakeTempFolder("vls") + "/copy.vls";
    ASSERT_TRUE(script.SaveToFile(out));
    // Compares bytes, so the order of attributes, the indentation and the escaping are all part of
    // the format. A change to the writer that loads equally well still fails here.
    EXPECT_EQ(ReadAllOrMark(out), ReadAllOrMark(Fixture("canonical.vls")));
    // A save goes through a ".temp" file beside the script. One left behind would matter, since an
    // empty script file is loaded from it.
    EXPECT_FALSE(QFile::exists(out + ".temp"));
}

TEST(ScriptFile, HandWrittenFileLoadsWithDefaults)
{
    tVorlaneScript script;
    ASSERT_TRUE(script.LoadFromFile(Fixture("example.vls")));
    ASSERT_EQ(script.Count(), 2);
    EXPECT_EQ(script.Name, "Old one");
    EXPECT_EQ(script.Mode, 1);  // "xloop" in any case
    EXPECT_EQ(script.InfiniteReplacement, 120);  // "ft" unreadable
    EXPECT_EQ(script.MaxPageLength, 90);
    EXPECT_FALSE(script.InfinitePagesAllowed);  // "true" is not "1"
    EXPECT_EQ(script.LinesPerLoop, 1);
    EXPECT_EQ(script.RandomLinesPerLoop, 1);
    EXPECT_EQ(script.SkipEvery, 1);
    const TVorlaneScriptLine& lobby = *script.GetLine(0);
    EXPECT_EQ(lobby.VariableList, QStringList{"one"});
    EXPECT_EQ(lobby.AddedAt, QDateTime(QDate(2024, 3, 2), QTime(6, 0)));  // stored moment, not the load time
    // Index 12 is the quarter from 03:00, 4 the one from 01:00 and 16 the one from 04:00: the
    // index divided by 4 gives the hour.
    EXPECT_TRUE(lobby.QuarterHours[12] && !lobby.QuarterHours[4] && !lobby.QuarterHours[16]);
    EXPECT_TRUE(!lobby.WeeksOfYear[0] && lobby.WeeksOfYear[4] && lobby.WeeksOfYear[8]);
    EXPECT_EQ(script.GetLine(1)->VariableList, QStringList{" "});
    QString name;
    GetSubScriptName(*script.GetLine(1), name);
    EXPECT_EQ(name, "Aub.vls");  // "s" counts as "S"

    EXPECT_EQ(ReadScriptDisplayName(Fixture("example.vls")), "Old one");
    // A file that cannot be read yields this fixed text and not an empty name, so callers that
    // show the name need no check of their own, but callers that store it would store the text.
    EXPECT_EQ(ReadScriptDisplayName(Fixture("missing.vls")), "Script not found...");
    // A pipe in a script's place is no script, and never holds the reader.
    const QString pipe = testsupport::MakeTempFolder("pipe") + "/piped.vls";
    // Opening a pipe for reading waits until somebody opens it for writing, and nobody does here.
    // The reader has to find out what kind of file it is before an ordinary open; if it did not,
    // this test would hang and not fail.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_EQ(ReadScriptDisplayName(pipe), "Script not found...");

    // A new script starts at 240, while a file without a readable "ft" loads as 120 (checked
    // above). The two defaults are separate, and making them one would change the page length of
    // existing files.
    tVorlaneScript fresh;
    EXPECT_EQ(fresh.InfiniteReplacement, 240);
}

// An unknown mode plays as NORMAL and letter case is ignored. Numbers are taken as they stand once
// they can be read: -5 is kept and not raised to a minimum, so code that uses the value has to
// expect it.
TEST(ScriptFile, ModesAndSettingsTable)
{
    const QString dir = testsupport::MakeTempFolder("vls");
    struct Case
    {
        QByteArray info;
        int mode;
        // Expected InfiniteReplacement, 120 where the file names none.
        int ft;
        int lpl;
    } cases[] = {
        {"mode=\"NORMAL\"", 0, 120, 1},
        {"mode=\"XRANDOMLOOP\" ft=\"30\" lpl=\"4\"", 2, 30, 4},
        {"mode=\"XLoop\" lpl=\"x\"", 1, 120, 1},
        {"mode=\"sideways\" ft=\"-5\"", 0, -5, 1},
    };
    for (const auto& c : cases) {
        // The file has settings but no "script" element, which is a valid script of no lines. Each
        // case overwrites the same path.
        WriteAll(dir + "/m.vls", "<?xml version=\"1.0\"?><vorlane><scriptinfo " + c.info + "/></vorlane>");
        tVorlaneScript s;
        ASSERT_TRUE(s.LoadFromFile(dir + "/m.vls"));
        EXPECT_EQ(s.Mode, c.mode) << c.info.constData();
        EXPECT_EQ(s.InfiniteReplacement, c.ft) << c.info.constData();
        EXPECT_EQ(s.LinesPerLoop, c.lpl) << c.info.constData();
        EXPECT_EQ(s.Count(), 0);
    }
}

TEST(ScriptFile, TrickyTextsRoundTrip)
{
    const QString file = testsupport::MakeTempFolder("vls") + "/t.vls";
    tVorlaneScript script;
    script.Name = QString::fromUtf8("50% <off> & caf\xc3\xa9 \"q\"");
    script.Notes = "line1\nline2\ttab";
    script.Mode = 2;
    script.RandomLinesPerLoop = 3;
    script.MaxPageLengthEnabled = true;
    script.MaxPageLength = 17;
    auto line = std::make_unique<TVorlaneScriptLine>();
    line->SetPageID(QString::fromUtf8("p\xc3\xa4ge <1> %20"));
    line->VariableList = {"x y", "%", "<b>", "  "};
    // The seconds are zero on purpose of the comparison below: the file stores only hour and
    // minute, so 23:45:30 would come back as 23:45:00.
    line->Start = {QDate(2030, 1, 31), QTime(23, 45), true};
    // One flag is cleared inside each set, away from its ends: week 11, the quarter from 12:30 and
    // Wednesday. A shift by one bit or one digit would bring back a different flag.
    line->WeeksOfYear[10] = false;
    line->QuarterHours[50] = false;
    line->DaysOfWeek[4] = false;
    script.AddLine(std::move(line));
    ASSERT_TRUE(script.SaveToFile(file));

    tVorlaneScript back;
    ASSERT_TRUE(back.LoadFromFile(file));
    EXPECT_EQ(back.Name, script.Name);
    EXPECT_EQ(back.Notes, script.Notes);
    EXPECT_EQ(back.Mode, 2);
    EXPECT_EQ(back.RandomLinesPerLoop, 3);
    EXPECT_EQ(back.MaxPageLength, 17);
    const TVorlaneScriptLine& a = *script.GetLine(0);
    const TVorlaneScriptLine& b = *back.GetLine(0);
    EXPECT_EQ(b.Action, a.Action);
    EXPECT_EQ(b.VariableList, (QStringList{"x y", "%", "<b>"}));  // the blank last entry is dropped
    EXPECT_EQ(b.Start, a.Start);
    EXPECT_EQ(b.WeeksOfYear, a.WeeksOfYear);
    EXPECT_EQ(b.QuarterHours, a.QuarterHours);
    EXPECT_EQ(b.DaysOfWeek, a.DaysOfWeek);
    EXPECT_EQ(b.LineID, a.LineID);
    // The date to compare is the stamp that AddLine gave, not a round value, so its fraction of a
    // day must be written with enough digits to find the same moment again.
    EXPECT_EQ(b.AddedAt, a.AddedAt);
    // The lines stand before the settings in the file, which is why a reader that stops early at
    // the lines would lose name and mode.
    EXPECT_TRUE(ReadAllOrMark(file).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vorlane>\n   <script>\n"));
}

// A save the disk has no room for names the reason, and the script on disk stays whole.
TEST(ScriptFile, ASaveOnAFullDiskSaysWhyAndKeepsTheOldScript)
{
    const QString dir = testsupport::MakeTempFolder("vls");
    tVorlaneScript script;
    script.Name = "small";
    ASSERT_TRUE(script.SaveToFile(dir + "/full.vls"));
    const QByteArray before = ReadAllOrMark(dir + "/full.vls");
    // 64 K characters of notes make the new content far larger than the old, so that it cannot fit
    // under the limit set next.
    script.Notes = QString(64 * 1024, u'n');
    {
        // A limit on file size stands in for the full disk. It leaves 16 bytes more than the old
        // script needs, so the new file can be created and partly written before it fails, which
        // is the case that could leave remains. The braces end the object's life before the checks
        // that follow.
        testsupport::FileSizeLimit full(rlim_t(before.size() + 16));
        EXPECT_FALSE(script.SaveToFile(dir + "/full.vls"));
    }
    EXPECT_TRUE(script.LastError.contains("full.vls")) << script.LastError.toStdString();
    // Writing past a size limit gives EFBIG, not the error of a full disk, so that is the system's
    // reason the message has to carry.
    EXPECT_TRUE(script.LastError.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << script.LastError.toStdString();
    EXPECT_FALSE(script.LastError.contains("Unknown error")) << script.LastError.toStdString();
    EXPECT_EQ(ReadAllOrMark(dir + "/full.vls"), before);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"full.vls"}) << "nothing half-written is left beside it";
}

TEST(ScriptFile, SaveAndRecoveryPaths)
{
    const QString dir = testsupport::MakeTempFolder("vls");
    tVorlaneScript script;
    ASSERT_TRUE(script.SaveToFile(dir + "/new.vls"));
    // A new script: no "script" element, and every setting at its default, in the file's order.
    EXPECT_EQ(ReadAllOrMark(dir + "/new.vls"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vorlane>\n   <scriptinfo name=\"\" ft=\"240\" inf=\"0\" mpt=\"0\" "
              "mp=\"240\" mode=\"NORMAL\" MaintainPosition=\"0\" skipxloops=\"0\" lpl=\"1\" lprl=\"1\" skipx=\"1\" "
              "notes=\"\" />\n</vorlane>\n");
    script.Name = "kept";
    ASSERT_TRUE(script.SaveToFile(dir + "/a.vls"));

    // A save that cannot replace the script fails and leaves the old script whole.
    // Its ".temp" file goes too, or a later empty script file would be read from it; and it
    // says why.
    QDir().mkpath(dir + "/b.vls/inside");
    // "b.vls" is a folder with something in it, which a file cannot replace. The content is
    // written without trouble and only the last step, putting it in place, fails.
    EXPECT_FALSE(script.SaveToFile(dir + "/b.vls"));
    EXPECT_FALSE(QFile::exists(dir + "/b.vls.temp"));
    EXPECT_TRUE(script.LastError.contains("b.vls")) << script.LastError.toStdString();
    // Missing folders are not created by a save; it fails and reports the file.
    EXPECT_FALSE(script.SaveToFile(dir + "/no/such/folder/c.vls"));
    EXPECT_TRUE(script.LastError.contains("c.vls")) << script.LastError.toStdString();
    ASSERT_TRUE(script.SaveToFile(dir + "/a.vls"));
    // A successful save clears the reason left by the two failures before it, so LastError always
    // speaks of the latest call.
    EXPECT_TRUE(script.LastError.isEmpty());

    // An empty script with its temporary file beside it loads the temporary file and keeps a copy.
    QFile::copy(dir + "/a.vls", dir + "/d.vls.temp");
    // The script is emptied but keeps its ".temp" neighbour. This is the only difference from
    // "empty.vls" below, which has none and therefore fails to load.
    WriteAll(dir + "/d.vls", "");
    tVorlaneScript recovered;
    ASSERT_TRUE(recovered.LoadFromFile(dir + "/d.vls"));
    EXPECT_EQ(recovered.Name, "kept");
    // After the recovery the script file itself holds the content again, so the next load does not
    // depend on the temporary file.
    EXPECT_EQ(ReadAllOrMark(dir + "/d.vls"), ReadAllOrMark(dir + "/a.vls"));
    EXPECT_FALSE(recovered.Loading);

    struct Bad
    {
        const char* name;
        QByteArray content;
    } bad[] = {{"nodecl.vls", "<vorlane><scriptinfo name=\"x\"/></vorlane>"}, {"empty.vls", ""}};
    for (const auto& b : bad) {
        WriteAll(dir + "/" + b.name, b.content);
        tVorlaneScript s;
        // A name set beforehand shows that a failed load still empties the script: callers get a
        // blank script and not their old one.
        s.Name = "before";
        EXPECT_FALSE(s.LoadFromFile(dir + "/" + b.name)) << b.name;
        EXPECT_TRUE(s.Name.isEmpty());
        // Loading must be reset on the failing paths too. While it is set, AddLine keeps a line's
        // stored date, so a script stuck in that state would no longer stamp lines added by hand.
        EXPECT_FALSE(s.Loading);
    }
    EXPECT_FALSE(script.LoadFromFile(dir + "/missing.vls"));
}

// A save must appear to readers in one step. The two scripts differ in both name and line count,
// so a mixture, a file cut short or a moment without a file each count as torn.
TEST(ScriptFile, ReadersNeverSeeHalfASave)
{
    const QString file = testsupport::MakeTempFolder("vls") + "/busy.vls";
    auto make = [](const char* name, int lines) {
        auto s = std::make_unique<tVorlaneScript>();
        s->Name = name;
        for (int i = 0; i < lines; ++i) {
            auto l = std::make_unique<TVorlaneScriptLine>();
            l->SetPageID(QString::number(i));
            s->AddLine(std::move(l));
        }
        return s;
    };
    const auto small = make("small", 3);
    const auto big = make("big", 300);
    // Saved once before the thread starts, so that the first read finds a file.
    ASSERT_TRUE(small->SaveToFile(file));
    std::atomic<bool> done{false};
    // Saving writes LastError even though it is a const call, so two threads must not save one
    // object at the same time. Here only this thread touches the two scripts, and the loop below
    // loads into its own.
    std::thread writer([&] {
        for (int i = 0; i < 40; ++i)
            (i % 2 ? small : big)->SaveToFile(file);
        done = true;
    });
    int reads = 0, torn = 0;
    // The second condition guarantees one read even if the writer finishes all 40 saves before
    // this loop begins; without it the test could pass having read nothing.
    while (!done || reads == 0) {
        tVorlaneScript s;
        ++reads;
        if (!s.LoadFromFile(file) || !((s.Name == "small" && s.Count() == 3) || (s.Name == "big" && s.Count() == 300)))
            ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

TEST(ScriptFile, LoopsThroughSubScripts)
{
    const QString dir = testsupport::MakeTempFolder("loops");
    // Writes a script whose lines name the given scripts, followed by a page line, so that even a
    // leaf has a line that is no sub-script.
    auto save = [&](const QString& name, const QStringList& subs) {
        tVorlaneScript s;
        for (const QString& sub : subs) {
            auto l = std::make_unique<TVorlaneScriptLine>();
            l->SetSubScript(sub);
            s.AddLine(std::move(l));
        }
        auto page = std::make_unique<TVorlaneScriptLine>();
        page->SetPageID("p");
        s.AddLine(std::move(page));
        ASSERT_TRUE(s.SaveToFile(dir + "/" + name));
    };
    save("top.vls", {"a.vls", "b.vls"});
    save("a.vls", {"leaf.vls"});
    save("b.vls", {"c.vls"});
    save("c.vls", {"TOP.vls"});  // names compare without regard to case
    save("leaf.vls", {});
    save("self.vls", {"self.vls"});
    save("escape.vls", {"../loops/escape.vls"});  // names from data stay in the folder

    struct Case
    {
        const char* file;
        bool loop;
    } cases[] = {{"top.vls", true}, {"a.vls", false}, {"self.vls", true}, {"leaf.vls", false}, {"escape.vls", false}};
    for (const auto& c : cases) {
        tVorlaneScript s;
        ASSERT_TRUE(s.LoadFromFile(dir + "/" + c.file));
        // A script does not know its own file name, so the caller puts it in the path. For
        // "top.vls" the way is b, c, then "TOP.vls", and the loop is recognised only because the
        // path already holds the start.
        QStringList path{c.file};
        EXPECT_EQ(s.ContainsScriptLoop(dir, path), c.loop) << c.file;
        // The check may use the path while it works, but has to hand it back as it came, whether
        // or not a loop was found.
        EXPECT_EQ(path, QStringList{c.file}) << c.file;
    }
}

TEST(ScriptFile, LoopCheckFollowsLongChainsAndSharedScriptsOnce)
{
    const QString dir = testsupport::MakeTempFolder("loopchain");
    const ManyScripts files(dir);
    // A chain of 20,000 scripts: followed to its end without exhausting the stack, and a loop
    // at its far end is still found.
    const int chain = 20000;
    // Ends one short of the chain, because each script names the one after it; the last, c19999,
    // is written separately with no sub-scripts.
    for (int i = 0; i + 1 < chain; ++i)
        files.Write(QStringLiteral("c%1.vls").arg(i), QStringLiteral("p"), {QStringLiteral("c%1.vls").arg(i + 1)});
    files.Write(QStringLiteral("c%1.vls").arg(chain - 1), QStringLiteral("p"), {});
    // Each of 30 scripts naming the next twice: 2^30 ways through, each script read once.
    for (int i = 0; i < 30; ++i) {
        const QString next = QStringLiteral("d%1.vls").arg(i + 1);
        // The last of these, d29, names nothing and ends the doubling. If a shared script were
        // followed again at each mention, the work would double with each level.
        files.Write(QStringLiteral("d%1.vls").arg(i), QStringLiteral("p"), i < 29 ? QStringList{next, next} : QStringList{});
    }
    files.Write(QStringLiteral("back.vls"), QStringLiteral("p"), {QStringLiteral("c0.vls")});
    const struct {
        const char* file;
        // In the last case c19999 counts as a script above "back.vls" although nothing on the way
        // has opened it yet. The match comes only after the walk through c0 to c19998.
        QStringList path;
        bool loop;
    } cases[] = {
        {"c0.vls", {"c0.vls"}, false},
        {"d0.vls", {"d0.vls"}, false},
        // The script being edited sits at the chain's far end.
        {"back.vls", {"back.vls", "c19999.vls"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        tVorlaneScript s;
        ASSERT_TRUE(s.LoadFromFile(dir + "/" + c.file));
        QStringList path = c.path;
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(s.ContainsScriptLoop(dir, path), c.loop);
        // A generous bound, there to catch a walk that repeats shared scripts: its hundreds of
        // millions of visits could not finish in 30 seconds.
        EXPECT_LT(timer.elapsed(), 30000);
        EXPECT_EQ(path, c.path);
    }
}

TEST(ScriptFile, ALoadTakesLinesUpToItsBoundAndStillReadsTheSettingsAfterThem)
{
    const QString dir = testsupport::MakeTempFolder("boundedload");
    // The settings of a script come after its lines in the file.
    tVorlaneScript settings;
    // One line is needed because a script without lines writes no "script" element, and the
    // closing tag of that element is searched for below.
    settings.AddLine(std::make_unique<TVorlaneScriptLine>());
    settings.Name = QStringLiteral("Big");
    settings.Mode = 1;
    settings.LinesPerLoop = 3;
    ASSERT_TRUE(settings.SaveToFile(dir + "/settings.vls"));
    QFile saved(dir + "/settings.vls");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    // Everything from "</script>" on, the settings included, becomes the end of a file with 1000
    // page lines.
    ManyScripts(dir).WritePages("big.vls", "p", 1000, text.mid(text.indexOf("</script>")));

    // Below, exactly at and above the number of lines in the file. With 10 the last page is p9,
    // with 1000 and 5000 it is p999.
    for (const int bound : {10, 1000, 5000}) {
        tVorlaneScript s;
        ASSERT_TRUE(s.LoadFromFile(dir + "/big.vls", bound)) << s.LastError.toStdString();
        ASSERT_EQ(s.Count(), std::min(bound, 1000)) << bound;
        EXPECT_EQ(s.GetLine(0)->GetPageID(), "p0");
        EXPECT_EQ(s.GetLine(s.Count() - 1)->GetPageID(), QStringLiteral("p%1").arg(s.Count() - 1));
        EXPECT_EQ(s.Name, "Big");
        EXPECT_EQ(s.Mode, 1);
        EXPECT_EQ(s.LinesPerLoop, 3);
        // Leaving out lines because of the caller's bound is no defect of the file, so no reason
        // is given, unlike for a file that is cut short.
        EXPECT_TRUE(s.LastError.isEmpty()) << s.LastError.toStdString();
    }
}

TEST(ScriptFile, ALoadSaysWhyAFileIsNotReadWhole)
{
    const QString dir = testsupport::MakeTempFolder("why");
    tVorlaneScript script;
    script.Name = "two lines";
    for (const char* page : {"one", "two"}) {
        auto line = std::make_unique<TVorlaneScriptLine>();
        line->SetPageID(page);
        script.AddLine(std::move(line));
    }
    ASSERT_TRUE(script.SaveToFile(dir + "/whole.vls"));
    const QByteArray text = ReadAllOrMark(dir + "/whole.vls");
    // The inner search finds the first line element, and the outer one starts a character later to
    // find the second. Cutting there leaves one complete line and removes the settings along with
    // the second.
    const qsizetype secondLine = text.indexOf("<line ", text.indexOf("<line ") + 1);
    const QString utf16 = QString::fromUtf8(text);
    const struct {
        const char* name;
        QByteArray bytes;
        // Apart from the reason: a file can load and still have something wrong with it. The one
        // cut short gives its first line and the one with another root element gives an empty
        // script, both with true and a text in LastError.
        bool loads;
        int lines;
        const char* why;  // empty: the file is whole
    } cases[] = {
        {"whole.vls", text, true, 2, ""},
        {"cut.vls", text.left(secondLine), true, 1, "cut short"},
        {"words.vls", "plain words, no markup", false, 0, "not XML"},
        {"nodecl.vls", "<vorlane><scriptinfo name=\"x\"/></vorlane>", false, 0, "no XML declaration"},
        {"wide.vls", QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2), false,
         0, "UTF-16"},
        {"other.vls", "<?xml version=\"1.0\"?><feed/>", true, 0, "no \"vorlane\" element"},
        {"empty.vls", "", false, 0, "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(dir + "/" + c.name, c.bytes);
        // The "wide" case puts the mark FF FE before the text's 16-bit units as they lie in
        // memory, two bytes each, which agrees with the mark on a little-endian machine.
        tVorlaneScript s;
        EXPECT_EQ(s.LoadFromFile(dir + "/" + c.name), c.loads);
        EXPECT_EQ(s.Count(), c.lines);
        if (*c.why)
            EXPECT_TRUE(s.LastError.contains(QLatin1String(c.why))) << s.LastError.toStdString();
        else
            EXPECT_TRUE(s.LastError.isEmpty()) << s.LastError.toStdString();
    }
    tVorlaneScript missing;
    EXPECT_FALSE(missing.LoadFromFile(dir + "/missing.vls"));
    EXPECT_TRUE(missing.LastError.contains("does not exist")) << missing.LastError.toStdString();
}

TEST(ScriptLine, IdentitiesAndClones)
{
    const QString alphabet = "0123456789BCDFGHJKLMNPQRSTUVWXYZ";
    QSet<QString> seen;
    QSet<QChar> used;
    for (int i = 0; i < 500; ++i) {
        const QString id = NewScriptLineID();
        ASSERT_EQ(id.size(), 26);
        for (QChar c : id) {
            ASSERT_TRUE(alphabet.contains(c)) << id.toStdString();
            used.insert(c);
        }
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 500);
    // 500 identities give 13,000 characters, about 400 for each character if they are spread
    // evenly. One that never appears points to a range error in the choice and not to chance.
    EXPECT_EQ(used.size(), 32);

    TVorlaneScriptLine line;
    line.SetPageID("x");
    line.Locked = true;
    line.VariableList = {"a"};
    line.Variables.SetVariable = true;
    // An old date and the lock are set so that the copy can be seen to drop them. A clone is a new
    // line with the same content; CopyScriptLine is the call for keeping identity, lock and date.
    line.AddedAt = QDateTime(QDate(2001, 1, 1), QTime(0, 0));
    line.QuarterHours[3] = false;
    const auto copy = CloneScriptLine(line);
    EXPECT_NE(copy->LineID, line.LineID);
    EXPECT_EQ(copy->Action, line.Action);
    EXPECT_EQ(copy->VariableList, line.VariableList);
    EXPECT_EQ(copy->Variables, line.Variables);
    EXPECT_EQ(copy->QuarterHours, line.QuarterHours);
    EXPECT_FALSE(copy->Locked);
    EXPECT_NE(copy->AddedAt, line.AddedAt);
}

// The first letter of the action decides the kind, in either case. J and P both count as pages,
// but only J carries a page id in the rest of the text, so a page line may still return an empty
// id.
TEST(ScriptLine, ActionKinds)
{
    struct Case
    {
        const char* action;
        bool page, sub, autoLine;
        const char* pageId;
        const char* subName;
    } cases[] = {
        {"JLobby", true, false, false, "Lobby", ""},
        {"jlobby", true, false, false, "lobby", ""},
        {"Pwhatever", true, false, false, "", ""},
        {"Snext.vls", false, true, false, "", "next.vls"},
        {"A0000", false, false, true, "", ""},
        {"", false, false, false, "", ""},
        {"Xstuff", false, false, false, "", ""},
    };
    for (const auto& c : cases) {
        TVorlaneScriptLine l;
        l.Action = c.action;
        EXPECT_EQ(IsPageLine(l), c.page) << c.action;
        EXPECT_EQ(IsSubScriptLine(l), c.sub) << c.action;
        EXPECT_EQ(IsAutoLine(l), c.autoLine) << c.action;
        EXPECT_EQ(l.GetPageID(), c.pageId) << c.action;
        // The old content shows that the name is emptied for lines that are not sub-scripts; a
        // caller that reuses one string would otherwise carry the name over from the previous
        // line.
        QString name = "stale";
        GetSubScriptName(l, name);
        EXPECT_EQ(name, c.subName) << c.action;
    }
}

TEST(ScriptLine, AutoLineSettingsCodec)
{
    TVorlaneScriptLine line;
    tAutoLineSettings blank;
    EncodeAutoLineSettings(line, blank);
    // The text is the letter A, one digit for the kind, one for MustMatchTargets, and then 32
    // values, each followed by a comma, the last one too.
    QString expected = "A00";
    for (int i = 0; i < 32; ++i)
        expected += "0,";
    EXPECT_EQ(line.Action, expected);
    tAutoLineSettings back;
    // Given another kind first, to show that decoding overwrites the settings it is handed and
    // does not merge into them.
    back.Kind = 3;
    DecodeAutoLineSettings(line, back);
    EXPECT_EQ(back, blank);

    struct Case
    {
        tAutoLineSettings settings;
        const char* tail;
    };
    tAutoLineSettings kind2;
    kind2.Kind = 2;
    kind2.MustMatchTargets = true;
    // The name contains the comma that also separates the values. It has to come back whole, so
    // the decoder must not split the name the way it splits the numbers.
    kind2.ScriptName = "news, daily.vls";
    kind2.Values[0] = -1;
    kind2.Values[7] = INT64_MAX;
    kind2.Values[31] = 12;
    tAutoLineSettings kind3;
    kind3.Kind = 3;
    kind3.PageVariable = u"$$page\u00e9"_qs;
    tAutoLineSettings kind4;
    kind4.Kind = 4;
    kind4.SequenceScriptName = "seq.vls";
    tAutoLineSettings kind9;
    kind9.Kind = 9;  // unknown kinds are written as 0
    for (const auto& s : {kind2, kind3, kind4, kind9}) {
        EncodeAutoLineSettings(line, s);
        tAutoLineSettings d;
        DecodeAutoLineSettings(line, d);
        tAutoLineSettings want = s;
        // Encoding a kind above 4 loses it, so kind 9 comes back as 0; the rest of the settings
        // has to match.
        if (want.Kind > 4)
            want.Kind = 0;
        EXPECT_EQ(d, want) << line.Action.toStdString();
    }

    // Old or damaged texts must decode without failing. In "A21 7 ,x," the blanks around 7 are
    // ignored, x gives -1, and so do the values that are not there. A plus sign makes a number
    // unreadable, and 18446744073709551615, beyond the signed range, also ends as -1. Zeros and
    // not -1 mean that the line was no auto line at all.
    const struct
    {
        const char* action;
        int kind;
        bool must;
        int64_t v0, v1, v31;
    } decoded[] = {
        {"A5", 0, false, -1, -1, -1},
        {"A21 7 ,x,", 2, true, 7, -1, -1},  // unreadable values and missing commas give -1
        {"J21,2,", 0, false, 0, 0, 0},  // not an auto line: all zero
        {"a11+3,18446744073709551615,", 1, true, -1, -1, -1},
    };
    for (const auto& c : decoded) {
        line.Action = c.action;
        tAutoLineSettings d;
        DecodeAutoLineSettings(line, d);
        EXPECT_EQ(d.Kind, c.kind) << c.action;
        EXPECT_EQ(d.MustMatchTargets, c.must) << c.action;
        EXPECT_EQ(d.Values[0], c.v0) << c.action;
        EXPECT_EQ(d.Values[1], c.v1) << c.action;
        EXPECT_EQ(d.Values[31], c.v31) << c.action;
    }
}

struct ActiveCase
{
    const char* what;
    std::function<void(TVorlaneScriptLine&)> set;
    QDateTime when;
    bool checkTime;
    bool active;
    // Only the beginning is compared, because the texts for start and end go on with the moment.
    // An empty text demands that the line's status is empty as well.
    const char* statusStart;
};

// Noon unless told otherwise, so that cases about days and weeks stay clear of midnight.
QDateTime At(int y, int m, int d, int h = 12, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// Each case breaks one rule or stands right at its edge. Both limits belong to the allowed time: a
// line ending at 18:30 plays at 18:30:00 and no longer at 18:30:01. Where two rules forbid a line,
// the reason shows their order: the enabled switch comes before the day, and the day before the
// date limits. The quarter hours are the one rule that checkTime turns off here.
TEST(ScriptLine, WhenALineMayPlay)
{
    auto quarterOff = [](auto& l) { l.QuarterHours[10 * 4 + 1] = false; };  // 10:15 to 10:29
    auto startAt10 = [](auto& l) { l.Start = {QDate(2024, 3, 2), QTime(10, 0), true}; };
    auto endAt1830 = [](auto& l) { l.End = {QDate(2024, 3, 2), QTime(18, 30), true}; };
    // Weeks follow ISO numbering, so they do not turn with the year: Sunday 3 January 2021 is
    // still in week 53, and Monday 30 December 2024 is already in week 1. The date used most, 2
    // March 2024, is a Saturday, index 7.
    const ActiveCase cases[] = {
        {"defaults", [](auto&) {}, At(2024, 3, 2), true, true, ""},
        {"disabled", [](auto& l) { l.Enabled = false; l.DaysOfWeek.fill(false); }, At(2024, 3, 2), true, false, "Disabled"},
        {"sunday off on a sunday", [](auto& l) { l.DaysOfWeek[1] = false; }, At(2024, 3, 3), true, false, "Disabled on this day of the week"},
        {"sunday off on a saturday", [](auto& l) { l.DaysOfWeek[1] = false; }, At(2024, 3, 2), true, true, ""},
        {"saturday off on a saturday", [](auto& l) { l.DaysOfWeek[7] = false; }, At(2024, 3, 2), true, false, "Disabled on this day of the week"},
        {"week 53 off on 2021-01-03", [](auto& l) { l.WeeksOfYear[52] = false; }, At(2021, 1, 3), true, false, "Disabled on this week of the year"},
        {"week 1 off on 2021-01-03", [](auto& l) { l.WeeksOfYear[0] = false; }, At(2021, 1, 3), true, true, ""},
        {"week 1 off on 2024-12-30", [](auto& l) { l.WeeksOfYear[0] = false; }, At(2024, 12, 30), true, false, "Disabled on this week of the year"},
        {"week 53 off on 2024-12-30", [](auto& l) { l.WeeksOfYear[52] = false; }, At(2024, 12, 30), true, true, ""},
        {"quarter before", quarterOff, At(2024, 3, 2, 10, 14, 59), true, true, ""},
        {"quarter first second", quarterOff, At(2024, 3, 2, 10, 15, 0), true, false, "Disabled at this time of day"},
        {"quarter last second", quarterOff, At(2024, 3, 2, 10, 29, 59), true, false, "Disabled at this time of day"},
        {"quarter after", quarterOff, At(2024, 3, 2, 10, 30, 0), true, true, ""},
        {"quarter unchecked", quarterOff, At(2024, 3, 2, 10, 20, 0), false, true, ""},
        {"last quarter of the day", [](auto& l) { l.QuarterHours[95] = false; }, At(2024, 3, 2, 23, 59, 59), true, false, "Disabled at this time of day"},
        {"before start", startAt10, At(2024, 3, 2, 9, 59, 59), true, false, "Disabled until "},
        {"at start", startAt10, At(2024, 3, 2, 10, 0, 0), true, true, ""},
        {"start not valid", [](auto& l) { l.Start = {QDate(2030, 1, 1), QTime(0, 0), false}; }, At(2024, 3, 2), true, true, ""},
        {"at end", endAt1830, At(2024, 3, 2, 18, 30, 0), true, true, ""},
        {"after end", endAt1830, At(2024, 3, 2, 18, 30, 1), true, false, "Disabled after "},
        {"end not valid", [](auto& l) { l.End = {QDate(2000, 1, 1), QTime(0, 0), false}; }, At(2024, 3, 2), true, true, ""},
        {"day rule before limits", [](auto& l) { l.DaysOfWeek[7] = false; l.End = {QDate(2000, 1, 1), QTime(0, 0), true}; },
         At(2024, 3, 2), true, false, "Disabled on this day of the week"},
        {"run limit without player", [](auto& l) { l.MaxRunsEnabled = true; l.MaxRunCount = 0; }, At(2024, 3, 2), true, true, ""},
    };
    for (const auto& c : cases) {
        TVorlaneScriptLine line;
        c.set(line);
        // A reason left from an earlier check must be cleared when the line may play, or the
        // display would go on showing it.
        line.StatusText = "stale";
        EXPECT_EQ(IsLineActive(line, c.checkTime, c.when), c.active) << c.what;
        if (*c.statusStart)
            EXPECT_TRUE(line.StatusText.startsWith(c.statusStart)) << c.what << ": " << line.StatusText.toStdString();
        else
            EXPECT_TRUE(line.StatusText.isEmpty()) << c.what << ": " << line.StatusText.toStdString();
    }
    TVorlaneScriptLine line;
    startAt10(line);
    IsLineActive(line, true, At(2024, 3, 2, 9));
    // Only the time is compared, with its seconds, which leaves the form of the date before it
    // open.
    EXPECT_TRUE(line.StatusText.endsWith(", 10:00:00")) << line.StatusText.toStdString();
}

// The answer is about a span, so it has a third value for a line that is allowed in part of it. A
// day that is off as a whole gives 1 even when its quarters differ, since none of them can play. A
// start at 09:00 splits the day and gives 2.
TEST(ScriptLine, StatusOfADayAndOfAQuarterHour)
{
    struct Case
    {
        const char* what;
        std::function<void(TVorlaneScriptLine&)> set;
        bool wholeDay;
        // May lie anywhere in the span asked about. 10:29 stands for the quarter from 10:15 to
        // 10:30, and a start at 10:20 falls inside it, so the status is 2 although the line is
        // already playing at 10:29.
        QDateTime when;
        int status;
    } cases[] = {
        {"all on", [](auto&) {}, true, At(2024, 3, 2, 0), 0},
        {"quarters differ", [](auto& l) { l.QuarterHours[40] = false; }, true, At(2024, 3, 2, 0), 2},
        {"all quarters off", [](auto& l) { l.QuarterHours.fill(false); }, true, At(2024, 3, 2, 0), 1},
        {"day off", [](auto& l) { l.DaysOfWeek[7] = false; l.QuarterHours[40] = false; }, true, At(2024, 3, 2, 0), 1},
        {"starts during the day", [](auto& l) { l.Start = {QDate(2024, 3, 2), QTime(9, 0), true}; }, true, At(2024, 3, 2, 0), 2},
        {"ends the day before", [](auto& l) { l.End = {QDate(2024, 3, 1), QTime(9, 0), true}; }, true, At(2024, 3, 2, 0), 1},
        {"quarter on", [](auto&) {}, false, At(2024, 3, 2, 10, 20), 0},
        {"quarter off", [](auto& l) { l.QuarterHours[41] = false; }, false, At(2024, 3, 2, 10, 20), 1},
        {"quarter with start inside", [](auto& l) { l.Start = {QDate(2024, 3, 2), QTime(10, 20), true}; }, false, At(2024, 3, 2, 10, 29), 2},
        {"quarter with end inside", [](auto& l) { l.End = {QDate(2024, 3, 2), QTime(10, 5), true}; }, false, At(2024, 3, 2, 10, 0), 2},
        {"quarter after end", [](auto& l) { l.End = {QDate(2024, 3, 2), QTime(9, 5), true}; }, false, At(2024, 3, 2, 10, 0), 1},
    };
    for (const auto& c : cases) {
        TVorlaneScriptLine line;
        c.set(line);
        EXPECT_EQ(LineStatusInPeriod(line, c.wholeDay, c.when), c.status) << c.what;
    }
}

// Stands in for the player for as long as the object lives. The installed pointer is shared by the
// process and not owned, so the destructor has to remove it; otherwise later tests would call into
// a destroyed object. Only one such object can be in use at a time.
class FakePlayer : public tScriptLineHooks
{
public:
    FakePlayer() { SetScriptLineHooks(this); }
    ~FakePlayer() override { SetScriptLineHooks(nullptr); }
    void DebugLog(int code, const QString& text) override { logs << QString::number(code) + ":" + text; }
    int32_t PlayCount(const QString& id) override
    {
        // Counts the calls, because asking for a count also stamps its last use and so must not
        // happen for lines without a limit. An identity never seen gives 0 and is not added to the
        // map.
        ++reads;
        return counts.value(id);
    }
    void IncrementPlayCount(const QString& id) override { ++counts[id]; }
    // Works on a copy, since replace changes the string it is called on.
    QString ExpandVariables(const QString& text) override { return QString(text).replace("$$screen", "S1"); }

    QStringList logs;
    QMap<QString, int> counts;
    int reads = 0;
};

TEST(ScriptLine, PlayerRulesThroughItsHooks)
{
    FakePlayer player;
    TVorlaneScriptLine line;
    line.SetPageID("lobby-$$screen");
    // The expansion happens when the id is read. The action keeps the variable, as the log text
    // further down shows with "$$screen" in it.
    EXPECT_EQ(line.GetPageID(), "lobby-S1");
    line.MaxRunsEnabled = true;
    line.MaxRunCount = 2;
    const QDateTime now = At(2024, 3, 2);

    // With a limit of 2 the line may play after 0 and 1 plays and stops as soon as the count
    // reaches 2, so the limit is the number of plays and not the last count still allowed.
    struct Step
    {
        int plays;
        bool active;
    } steps[] = {{0, true}, {1, true}, {2, false}, {3, false}};
    for (const auto& s : steps) {
        player.counts[line.LineID] = s.plays;
        EXPECT_EQ(IsLineActive(line, true, now), s.active) << s.plays;
    }
    EXPECT_EQ(line.StatusText, "Played too many times (" + line.LineID + ")");
    EXPECT_EQ(player.logs.last(),
              "892:Line skipped because has already been displayed the requested number of times (" + line.LineID +
                  ") (PAGE: lobby-$$screen)");

    // Counting: only limited lines that are not sub-script lines.
    player.counts.clear();
    // Counts are kept by line identity, so changing the action below leaves the count of 2 in
    // place, and the later calls can be seen to add nothing.
    IncrementLinePlayCount(line);
    IncrementLinePlayCount(line);
    EXPECT_EQ(player.counts.value(line.LineID), 2);
    line.SetSubScript("sub.vls");
    IncrementLinePlayCount(line);
    EXPECT_EQ(player.counts.value(line.LineID), 2);
    EXPECT_TRUE(IsLineActive(line, true, now));  // the limit never applies to sub-script lines
    line.MaxRunsEnabled = false;
    line.SetPageID("x");
    // A page line again, but without a limit: plays of unlimited lines are not recorded, so a
    // limit switched on later starts from what was counted before.
    IncrementLinePlayCount(line);
    EXPECT_EQ(player.counts.value(line.LineID), 2);

    // Each rule logs its reason with the line's description.
    player.logs.clear();
    TVorlaneScriptLine off;
    off.Enabled = false;
    off.Action = "A000";
    IsLineActive(off, true, now);
    // Enabled again so that the check gets past the first rule and reaches the week; a check logs
    // one reason, the first that applies.
    off.Enabled = true;
    off.SetSubScript("n.vls");
    off.WeeksOfYear.fill(false);
    IsLineActive(off, true, now);
    EXPECT_EQ(player.logs, (QStringList{"892:Line skipped because it is not enabled (AUTO)",
                                        "892:Line skipped because it is not allowed to play on this week of the year (SCRIPT: n.vls)"}));

    // Reading a limited line stamps its count once; an unlimited one not at all.
    player.reads = 0;
    ReadLine("mr=\"1\" camid=\"ID1\"");
    ReadLine("mr=\"0\" camid=\"ID2\"");
    // Loading a script thus keeps the counts of its limited lines in use, while the unlimited line
    // leaves the hooks alone.
    EXPECT_EQ(player.reads, 1);
}

TEST(ScriptLine, VariableListSteps)
{
    TVorlaneScriptLine line;
    line.VariableList = {"a", "b", "c", "d", "e"};
    ReverseVariableList(line);
    EXPECT_EQ(line.VariableList, (QStringList{"e", "d", "c", "b", "a"}));
    ShuffleVariableList(line);
    // The order after a shuffle is random and may even be the old one, so the test sorts and
    // checks only that no entry was lost or doubled.
    QStringList sorted = line.VariableList;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{"a", "b", "c", "d", "e"}));
}

TEST(Script, ListKeepsOrderAndStampsAddedLines)
{
    tVorlaneScript script;
    auto make = [](const char* id) {
        auto l = std::make_unique<TVorlaneScriptLine>();
        l->SetPageID(id);
        // An old date, so that the stamp given by adding a line can be told from the one it
        // brought along.
        l->AddedAt = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
        return l;
    };
    script.AddLine(make("a"));
    script.InsertLine(0, make("b"));
    script.AddLine(make("c"));
    // The list was b, a, c; the last line moves to the front and the other two keep their order.
    script.Move(2, 0);
    auto ids = [&] {
        QStringList out;
        for (int i = 0; i < script.Count(); ++i)
            out << script.GetLine(i)->GetPageID();
        return out;
    };
    EXPECT_EQ(ids(), (QStringList{"c", "b", "a"}));
    EXPECT_GT(script.GetLine(0)->AddedAt.date().year(), 2000);
    script.Delete(1);
    EXPECT_EQ(ids(), (QStringList{"c", "a"}));
    EXPECT_EQ(script.GetLine(5), nullptr);
    // This is the state during a load: added lines keep the date from the file. Without it,
    // opening a script would make all its lines look newly added.
    script.Loading = true;
    script.AddLine(make("d"));
    EXPECT_EQ(script.GetLine(2)->AddedAt.date().year(), 2000);
    script.Loading = false;
    script.MaintainPosition = true;
    script.Clear();
    EXPECT_EQ(script.Count(), 0);
    // Code that reuses a script object after Clear keeps its MaintainPosition and has to set it
    // itself if it wants another value.
    EXPECT_TRUE(script.MaintainPosition);  // not a setting that Clear restores
    EXPECT_EQ(script.InfiniteReplacement, 240);
}

}  // namespace
