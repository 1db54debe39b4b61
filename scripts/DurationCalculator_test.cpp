#include "scripts/DurationCalculator.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include "platform/settings/IniFile.h"
#include "scripts/VorlaneScriptEngine.h"
#include "testsupport/env/FileSizeLimit.h"
#include "testsupport/env/TestEnv.h"
#include "text/DatetimeCalc.h"

namespace {

class FakePages : public tPageLookup
{
public:
    std::optional<tPageTimes> FindPage(const QString& id) const override
    {
        const auto it = pages.constFind(id);
        return it == pages.constEnd() ? std::nullopt : std::optional<tPageTimes>(*it);
    }
    QHash<QString, tPageTimes> pages{
        {"ten", {10, 0}},          {"ten2", {10, 0}},     {"media", {0, 12}},     {"forever", {-1, 8}},
        {"long", {400, 0}},        {"empty", {0, 0}},     {"five", {5, 0}},
        {"two\nlines", {18, 0}},  {"two lines", {0, 0}}, {"pct%41", {7, 0}},
    };
};

struct LineSpec
{
    QString action;
    bool enabled = true;
    int overrideSeconds = -1;  // -1: no override
};

struct ScriptSpec
{
    std::vector<LineSpec> lines;
    bool infinite = false;
    int ft = 240;
    bool restrict = false;
    int mp = 240;
    int mode = 0;
    int lpl = 1;
    int lprl = 1;
    QString name = QString();
};

std::unique_ptr<tVorlaneScript> Make(const ScriptSpec& spec)
{
    auto s = std::make_unique<tVorlaneScript>();
    for (const auto& l : spec.lines) {
        auto line = std::make_unique<TVorlaneScriptLine>();
        line->Action = l.action;
        line->Enabled = l.enabled;
        line->OverrideDuration = l.overrideSeconds >= 0;
        if (l.overrideSeconds >= 0)
            line->OverrideSeconds = l.overrideSeconds;
        s->AddLine(std::move(line));
    }
    s->InfinitePagesAllowed = spec.infinite;
    s->InfiniteReplacement = spec.ft;
    s->MaxPageLengthEnabled = spec.restrict;
    s->MaxPageLength = spec.mp;
    s->Mode = uint8_t(spec.mode);
    s->LinesPerLoop = spec.lpl;
    s->RandomLinesPerLoop = spec.lprl;
    s->Name = spec.name;
    return s;
}

void Save(const QString& folder, const QString& name, const ScriptSpec& spec)
{
    ASSERT_TRUE(Make(spec)->SaveToFile(folder + "/" + name));
}

TEST(PlayLengths, ScriptsAndPagesTable)
{
    const QString dir = testsupport::MakeTempFolder("len");
    FakePages pages;
    struct Case
    {
        const char* what;
        ScriptSpec spec;
        int32_t length;
    } cases[] = {
        {"two 10-second pages, one per loop", {{{"Jten"}, {"Jten2"}}, false, 240, false, 240, 1, 1}, 10},
        {"normal mode adds all", {{{"Jten"}, {"Jten2"}}}, 20},
        {"random loop uses its own count", {{{"Jten"}, {"Jten2"}, {"Jfive"}}, false, 240, false, 240, 2, 1, 2}, 17},
        {"lines per loop not below count", {{{"Jten"}, {"Jten2"}}, false, 240, false, 240, 1, 5}, 20},
        {"halves round to even", {{{"Jfive"}, {"Jten"}, {"Jfive"}, {"Jten"}}, false, 240, false, 240, 1, 1}, 8},  // 30/4=7.5
        {"media length", {{{"Jmedia"}}}, 12},
        {"infinite allowed is open", {{{"Jten"}, {"Jforever"}}, true}, -18},
        {"infinite replaced", {{{"Jforever"}}, false, 45}, 45},
        {"infinite restricted", {{{"Jforever"}}, true, 240, true, 5}, 5},
        {"restricted long page", {{{"Jlong"}}, false, 240, true, 60}, 60},
        {"override counts as given", {{{"Jlong", true, 7}}}, 7},
        {"override capped when restricted", {{{"Jten", true, 90}}, false, 240, true, 30}, 30},
        {"disabled lines and other actions left out", {{{"Jten", false}, {"A000"}, {"Xten"}, {"Jfive"}}}, 5},
        {"P line and unknown pages add nothing", {{{"Pten"}, {"Jnowhere"}, {"Jten"}}}, 10},
        {"a page of no length is open", {{{"Jempty"}, {"Jten"}}}, -10},
        {"empty script", {{}}, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        // One file per case: file dates have two-second steps, so a rewrite within them looks unchanged.
        const QString name = QString("s%1.vls").arg(n++);
        Save(dir, name, c.spec);
        TProjectDurationManager m(dir, &pages);
        EXPECT_EQ(m.ScriptLength(name), c.length) << c.what;
        EXPECT_EQ(m.EditedScriptLength(*Make(c.spec)), c.length) << c.what;
    }
}

TEST(PlayLengths, SubScriptsTakeTheTopSettings)
{
    const QString dir = testsupport::MakeTempFolder("len");
    FakePages pages;
    Save(dir, "inner.vls", {{{"Jforever"}, {"Jlong"}}, true, 240, false, 240});  // its own settings do not count
    Save(dir, "top.vls", {{{"Sinner.vls"}, {"Jten"}}, false, 30, true, 100});
    Save(dir, "self.vls", {{{"Jten"}, {"Sself.vls"}, {"SSELF.vls"}}});
    Save(dir, "a.vls", {{{"Jten"}, {"Sb.vls"}}});
    Save(dir, "b.vls", {{{"Jfive"}, {"Sa.vls"}, {"Smissing.vls"}}});
    Save(dir, "looped.vls", {{{"Sa.vls"}, {"Sa.vls"}, {"Jten"}, {"Jten"}}, false, 240, false, 240, 1, 2});
    struct Case
    {
        const char* script;
        int32_t length;
    } cases[] = {
        {"top.vls", 30 + 100 + 10},  // infinite replaced by 30, 400 capped at 100
        {"inner.vls", -408},  // as a top script its own settings apply
        {"self.vls", 10},  // a script that includes itself counts its pages once
        {"a.vls", 15},
        {"b.vls", 15},
        {"looped.vls", 25},  // (15 + 15 + 10 + 10) * 2 / 4
        {"missing.vls", 0},
    };
    TProjectDurationManager m(dir, &pages);
    for (const auto& c : cases)
        EXPECT_EQ(m.ScriptLength(c.script), c.length) << c.script;

    TProjectDurationManager noPages(dir, nullptr);
    EXPECT_EQ(noPages.ScriptLength("top.vls"), 0);
    EXPECT_EQ(noPages.EditedScriptLength(*Make({{{"Jten"}}})), 0);
}

TEST(PlayLengths, CacheFileFollowsTheScriptFiles)
{
    const QString dir = testsupport::MakeTempFolder("len");
    FakePages pages;
    Save(dir, "s.vls", {{{"Jten", true, 25}, {"Sother.vls"}, {"Pfree"}, {"A000"}, {"Jfive", false}}, true, 99, true, 77, 2, 1, 3, "Morning"});
    const QString cache = dir + "/_scriptcachedata.dat";
    {
        TProjectDurationManager m(dir, &pages);
        EXPECT_EQ(m.CacheFileName, cache);
        EXPECT_EQ(m.GetScriptName("s.vls"), "Morning");
        EXPECT_EQ(m.GetScriptName("missing.vls"), "missing.vls");
    }
    platform::IniFile ini(cache);
    struct Key
    {
        const char* key;
        const char* value;
    } keys[] = {
        {"name", "Morning"}, {"FirstFiniteMode", "1"}, {"MaxLengthMode", "1"}, {"FirstFinite", "99"}, {"MaxPageTime", "77"},
        {"Mode", "2"},       {"ModeOver", "3"},        {"p0", "Jten"},        {"t0", "25"},           {"p1", "Sother.vls"},
        {"p2", "J"},         {"t2", "-1"},             {"Count", "3"},
    };
    for (const auto& k : keys)
        EXPECT_EQ(ini.ReadString("s.vls", k.key, "<absent>"), k.value) << k.key;
    EXPECT_FALSE(ini.ValueExists("s.vls", "t1"));
    EXPECT_EQ(ini.ReadString("s.vls", "stamp", "").toUInt(), GetFileDosDateTime(dir + "/s.vls"));

    // A changed file date makes the next request rebuild the section.
    Save(dir, "s.vls", {{{"Jten"}}, false, 240, false, 240, 0, 1, 1, "Evening"});
    ASSERT_TRUE(SetFileDateTime(dir + "/s.vls", QDateTime(QDate(2020, 5, 5), QTime(5, 5, 6), Qt::UTC)));
    {
        TProjectDurationManager m(dir, &pages);
        EXPECT_EQ(m.GetScriptName("s.vls"), "Evening");
        EXPECT_EQ(m.ScriptLength("s.vls"), 10);
        m.EditedScriptLength(*Make({{{"Jten"}}}));
    }
    EXPECT_TRUE(platform::IniFile(cache).SectionExists(TProjectDurationManager::kEditedSection));

    // Deleting the script removes its section (and the edited one) when the next manager starts.
    QFile::remove(dir + "/s.vls");
    {
        TProjectDurationManager m(dir, &pages);
    }
    EXPECT_EQ(platform::IniFile(cache).ReadSections(), QStringList());

    // ForgetScript drops a section so the next request reads the file again.
    Save(dir, "f.vls", {{{"Jten"}}});
    TProjectDurationManager m(dir, &pages);
    EXPECT_EQ(m.ScriptLength("f.vls"), 10);
    Save(dir, "f.vls", {{{"Jten"}, {"Jfive"}}});
    m.ForgetScript("f.vls");
    EXPECT_EQ(m.ScriptLength("f.vls"), 15);
}

// The script being edited changes with every edit: its lengths are worked out without writing
// the cache of every script again each time; a real change is written at the next flush.
TEST(PlayLengths, EditsOfAScriptDoNotRewriteTheCache)
{
    const QString dir = testsupport::MakeTempFolder("lenedit");
    FakePages pages;
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        names << QStringLiteral("s%1.vls").arg(i);
        Save(dir, names.back(), {{{"Jten"}, {"Jfive"}}});
    }
    TProjectDurationManager m(dir, &pages);
    m.RefreshScripts(names);
    // A mark the manager does not know of: a write of the cache would drop it.
    const QString cache = dir + "/_scriptcachedata.dat";
    {
        QFile file(cache);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("; untouched\r\n");
    }
    ScriptSpec edited{{{"Jten"}}};
    for (int edit = 0; edit < 5; ++edit) {
        edited.lines.push_back({"Jfive"});
        EXPECT_EQ(m.EditedScriptLength(*Make(edited)), 10 + 5 * (edit + 1));
        EXPECT_EQ(m.ScriptLength("s1.vls"), 15);
    }
    QFile file(cache);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith("; untouched\r\n")) << "the cache was written again for an edit";
    EXPECT_TRUE(m.Flush());
    EXPECT_TRUE(platform::IniFile(cache).SectionExists(TProjectDurationManager::kEditedSection));
}

// Script file names and script names that hold the file's delimiters come back as they were,
// and none adds a key of its own. A cache that cannot be written (a full disk) stays as it was
// and is written at the next flush.
TEST(PlayLengths, NamesWithDelimitersAndAFullDisk)
{
    const QString dir = testsupport::MakeTempFolder("lennames");
    FakePages pages;
    const QStringList files = {"[x] a;b=c.vls", "plain.vls", "]odd[.vls"};
    for (const QString& file : files)
        Save(dir, file, {{{"Jten"}, {"Jfive"}}, false, 240, false, 240, 0, 1, 1, "Two\nCount=0\r\nlines"});
    {
        TProjectDurationManager m(dir, &pages);
        for (const QString& file : files)
            EXPECT_EQ(m.ScriptLength(file), 15) << file.toStdString();
    }
    TProjectDurationManager m(dir, &pages);
    for (const QString& file : files) {
        EXPECT_EQ(m.CachedScriptName(file), "Two\nCount=0\r\nlines") << file.toStdString();
        EXPECT_EQ(m.ScriptLength(file), 15) << file.toStdString();
    }
    EXPECT_EQ(platform::IniFile(dir + "/_scriptcachedata.dat").ReadSection("plain.vls"),
              (QStringList{"name", "stamp", "FirstFiniteMode", "MaxLengthMode", "FirstFinite", "MaxPageTime", "Mode",
                           "ModeOver", "p0", "t0", "p1", "t1", "Count"}))
        << "a name added keys of its own";

    const QString cache = dir + "/_scriptcachedata.dat";
    QFile before(cache);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray saved = before.readAll();
    before.close();
    Save(dir, "new.vls", {{{"Jten"}}});
    {
        testsupport::FileSizeLimit full(64);
        EXPECT_EQ(m.ScriptLength("new.vls"), 10);
        EXPECT_FALSE(m.Flush());
    }
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    EXPECT_EQ(before.readAll(), saved);
    before.close();
    EXPECT_TRUE(m.Flush());
    EXPECT_TRUE(platform::IniFile(cache).SectionExists("new.vls"));
}

// Page ids and sub-script names that hold line breaks (or what reads as an escape) name the
// same page and script at the next start, when the lengths come from the cache.
TEST(PlayLengths, LineBreaksInPageIdsAndScriptNamesSurviveTheCache)
{
    const QString dir = testsupport::MakeTempFolder("lenbreaks");
    FakePages pages;
    Save(dir, "sub\nscript.vls", {{{"Jfive"}}});
    Save(dir, "main.vls", {{{"Jtwo\nlines"}, {"Jpct%41"}, {"Ssub\nscript.vls"}}});
    for (const char* start : {"first start", "second start"}) {
        SCOPED_TRACE(start);
        TProjectDurationManager m(dir, &pages);
        EXPECT_EQ(m.ScriptLength("main.vls"), 18 + 7 + 5);
    }
}

// Script names with blanks or quotes at their ends come back from the cache as the scripts hold
// them, on the next start too; the cache reads so in any profile reader.
TEST(PlayLengths, NamesWithOuterBlanksOrQuotesComeBackUnchanged)
{
    const QString dir = testsupport::MakeTempFolder("lenquoted");
    FakePages pages;
    const QStringList names = {"\"Quoted\"", "  padded  ", "'single'", "\"", "\"\"", " \"both\" ", "tab\t", "\"half", "plain"};
    for (int i = 0; i < names.size(); ++i)
        Save(dir, QStringLiteral("s%1.vls").arg(i), {{{"Jten"}}, false, 240, false, 240, 0, 1, 1, names[i]});
    for (const char* start : {"first start", "second start"}) {
        SCOPED_TRACE(start);
        TProjectDurationManager m(dir, &pages);
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ(m.GetScriptName(QStringLiteral("s%1.vls").arg(i)), names[i]);
    }
    platform::IniFile cache(dir + "/_scriptcachedata.dat");
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(cache.ReadString(QStringLiteral("s%1.vls").arg(i), "name", "<absent>"), names[i]);
}

TEST(PlayLengths, ScriptsNamedManyTimesOverAreAddedUpInMoments)
{
    // 25 scripts, each a 10-second page and the next script twice: 2^25 ways through, added up
    // exactly (10 x (2^25 - 1) seconds) with each script counted once.
    const QString dir = testsupport::MakeTempFolder("lenmany");
    FakePages pages;
    const int depth = 25;
    for (int i = 0; i < depth; ++i) {
        const QString next = QStringLiteral("Sd%1.vls").arg(i + 1);
        std::vector<LineSpec> lines{{"Jten"}};
        if (i + 1 < depth)
            lines.insert(lines.end(), {{next}, {next}});
        Save(dir, QStringLiteral("d%1.vls").arg(i), {lines});
    }
    QStringList told;
    TProjectDurationManager m(dir, &pages);
    m.Log = [&](const QString& line) { told << line; };
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(m.ScriptLength("d0.vls"), 10 * ((1 << depth) - 1));
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(told.isEmpty());

    // The same with a loop back to the top at the far end: the loop adds nothing, and the walk
    // stops at its bound with one line saying so.
    Save(dir, QStringLiteral("d%1.vls").arg(depth - 1), {{{"Jten"}, {"Sd0.vls"}}});
    m.ForgetScript(QStringLiteral("d%1.vls").arg(depth - 1));
    timer.restart();
    const int32_t bounded = m.ScriptLength("d0.vls");
    EXPECT_LT(timer.elapsed(), 30000);
    EXPECT_GT(bounded, 0);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains("d0.vls")) << told.first().toStdString();
}

TEST(PlayLengths, LineLengthsAndTheirText)
{
    struct Case
    {
        const char* what;
        ScriptSpec script;
        LineSpec line;
        tPageTimes page;
        int32_t length;
    } cases[] = {
        {"fixed page", {}, {"Jp"}, {30, 0}, 30},
        {"to media end", {}, {"Jp"}, {0, 14}, 14},
        {"disabled", {}, {"Jp", false, 50}, {30, 0}, 0},
        {"override", {}, {"Jp", true, 50}, {30, 0}, 50},
        {"infinite allowed", {{}, true}, {"Jp"}, {-1, 9}, -9},
        {"infinite replaced", {{}, false, 70}, {"Jp"}, {-1, 9}, 70},
        {"infinite capped", {{}, true, 240, true, 4}, {"Jp"}, {-1, 9}, 4},
        {"long capped", {{}, false, 240, true, 60}, {"Jp"}, {100, 0}, 60},
    };
    for (const auto& c : cases) {
        const auto script = Make(c.script);
        TVorlaneScriptLine line;
        line.Action = c.line.action;
        line.Enabled = c.line.enabled;
        line.OverrideDuration = c.line.overrideSeconds >= 0;
        line.OverrideSeconds = c.line.overrideSeconds;
        TProjectDurationManager m(testsupport::MakeTempFolder("len"), nullptr);
        EXPECT_EQ(m.LineLength(*script, line, c.page), c.length) << c.what;
    }

    const struct
    {
        int32_t seconds;
        const char* text;
    } texts[] = {{3723, "01:02:03 "}, {-61, "00:01:01+"}, {0, "00:00:00 "}, {359999, "99:59:59 "}, {360000, "100:00:00 "}};
    for (const auto& t : texts)
        EXPECT_EQ(TProjectDurationManager::FormatScriptLength(t.seconds), t.text) << t.seconds;
}

}  // namespace
