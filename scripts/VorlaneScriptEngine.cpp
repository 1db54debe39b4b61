/*
 * Holds playlist scripts in memory, moves them to and from XML, and decides whether a line may
 * play at a given moment. A script owns its lines; loading streams the XML through a callback that
 * turns each line element into a line at once, and saving writes the lines and the script's
 * settings to one text that replaces the file. What a line does is packed into its Action text,
 * whose first letter gives the kind, so the kind tests and the auto-line coding work on that text
 * alone. The activity tests share one rule chain that leaves its reason in the line's StatusText.
 * Play counts, variable expansion and debug output go through one process-wide hooks pointer,
 * which may be null and is tested at each use.
 */
#include "scripts/VorlaneScriptEngine.h"

#include "core/model/base/TextConversions.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SaveFile.h"
#include "scripts/ScriptFiles.h"
#include "text/DatetimeCalc.h"
#include "text/FastXMLParser.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// Not owned here: nothing in this code deletes it. Users load it once into a local, so the null
// test and the call see the same pointer even if another thread swaps it; the atomic covers the
// pointer only, not the lifetime of the object behind it.
std::atomic<tScriptLineHooks*> g_hooks{nullptr};


// An empty action gives a null character, which equals none of the kind letters, so such a line is
// neither auto, sub-script nor page. Lower-case letters count like upper-case ones.
QChar FirstUpper(const QString& action)
{
    return action.isEmpty() ? QChar() : action.at(0).toUpper();
}

// Hexadecimal digit of the file: upper case only; anything else counts 0.
int HexDigit(QChar c)
{
    static const QString digits = QStringLiteral("0123456789ABCDEF");
    const qsizetype at = digits.indexOf(c);
    return at < 0 ? 0 : int(at);
}

QChar HexChar(int v)
{
    // The mask keeps the low four bits, so a caller can pass a whole byte to get its low digit and
    // the byte shifted by four to get its high one.
    return QChar(u"0123456789ABCDEF"[v & 15]);
}

QString Bool01(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// The identity alphabet: the digits and the upper-case letters other than A, E, I and O.
const char kIdAlphabet[] = "0123456789BCDFGHJKLMNPQRSTUVWXYZ";

// A line's start or end as a wall-clock date and time (a date without a time is its midnight).
QTime WallTime(const tScriptLineDate& moment)
{
    return moment.Time.isValid() ? moment.Time : QTime(0, 0);
}

QString FormatMoment(const tScriptLineDate& moment)
{
    return QLocale().toString(moment.Date, QLocale::ShortFormat) + QStringLiteral(", ") +
           WallTime(moment).toString(QStringLiteral("hh:mm:ss"));
}

// Wall-clock order, as the clock on the wall reads: no time zone is looked up, which for the
// thousands of cells of the script editor's timeline would be most of their cost.
int CompareWallClock(const QDate& date, const QTime& time, const tScriptLineDate& moment)
{
    if (date != moment.Date)
        return date < moment.Date ? -1 : 1;
    const QTime other = WallTime(moment);
    return time == other ? 0 : time < other ? -1 : 1;
}

// Whatever is neither an auto line nor a sub-script line is described as a page, an empty action
// included, which gives an empty page text.
QString LineDescription(const TVorlaneScriptLine& line)
{
    if (IsAutoLine(line))
        return QStringLiteral(" (AUTO)");
    if (IsSubScriptLine(line)) {
        QString name;
        GetSubScriptName(line, name);
        return QStringLiteral(" (SCRIPT: ") + name + u')';
    }
    return QStringLiteral(" (PAGE: ") + line.Action.mid(1) + u')';
}

// One failed rule: the status text, and the player's debug line when hooks are installed.
bool Inactive(TVorlaneScriptLine& line, const QString& status, const QString& debugText)
{
    // The result is false in each case, so a failed rule can be reported and returned in one
    // statement. The status is set with or without hooks; the line's description is built only
    // when there is someone to log it.
    line.StatusText = status;
    if (tScriptLineHooks* hooks = g_hooks.load())
        hooks->DebugLog(892, debugText + LineDescription(line));
    return false;
}

// Keeps the flag raised until the scope ends, so each early return of a load lowers it. It sets
// false at the end rather than the former value, so two guards on one flag must not be nested.
class LoadingGuard
{
public:
    explicit LoadingGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~LoadingGuard() { flag_ = false; }

private:
    bool& flag_;
};

QString LinePath(int index)
{
    return QStringLiteral("vorlane.script.line{") + QString::number(index) + u'}';
}

// Whether a tree key ("name{n}") is that of an element of this name, without regard to case.
bool KeyNamed(const QByteArray& key, const char* name)
{
    // A key without a brace gives -1, which no name length equals. "VarList{12}" has its brace at
    // 7, the length of "varlist", and so matches; comparing lengths first keeps a longer name with
    // the same beginning out.
    const qsizetype brace = key.lastIndexOf('{');
    return brace == qsizetype(std::strlen(name)) && key.left(brace).compare(name, Qt::CaseInsensitive) == 0;
}

// Builds the parser's attribute path, such as "vorlane.script.line{0}[dow]".
QString Attr(const QString& prefix, const char* name)
{
    return prefix + u'[' + QLatin1String(name) + u']';
}

}  // namespace

void SetScriptLineHooks(tScriptLineHooks* hooks)
{
    g_hooks.store(hooks);
}

tScriptLineHooks* ScriptLineHooks()
{
    return g_hooks.load();
}

QString NewScriptLineID()
{
    // The 128 bits of a UUID are cut into groups of five, lowest bit first, and each group picks
    // one of the 32 letters. That makes 26 characters; the last group begins at bit 125 and has
    // only three bits, so the last character is one of "0" to "7".
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    auto bit = [&](int i) { return (static_cast<unsigned char>(bytes[i / 8]) >> (i % 8)) & 1; };
    QString id;
    for (int start = 0; start < 128; start += 5) {
        int v = 0;
        for (int k = 0; k < 5 && start + k < 128; ++k)
            v |= bit(start + k) << k;
        id.append(QLatin1Char(kIdAlphabet[v]));
    }
    return id;
}

// --- TVorlaneScriptLine ----------------------------------------------------------------------
TVorlaneScriptLine::TVorlaneScriptLine()
{
    // A new line plays at any time except by its switches: start and end are filled in (now, and a
    // week from now) but marked not valid, so neither limits it yet. DaysOfWeek is indexed 1 to 7
    // and slot 0 stays false. The constructor also gives a fresh identity, which ReadFromNode and
    // CloneScriptLine rely on.
    const QDateTime now = QDateTime::currentDateTime();
    Start = {now.date(), now.time(), false};
    End = {now.date().addDays(7), now.time(), false};
    DaysOfWeek.fill(true);
    DaysOfWeek[0] = false;
    QuarterHours.fill(true);
    WeeksOfYear.fill(true);
    LineID = NewScriptLineID();
    AddedAt = now;
}

TVorlaneScriptLine::~TVorlaneScriptLine() = default;

// Only "J" lines have a page identity to give; a "P" line yields an empty text although IsPageLine
// accepts it. With hooks installed the text is expanded, so it can differ from what SetPageID
// stored.
void TVorlaneScriptLine::GetPageID(QString& id) const
{
    id.clear();
    if (FirstUpper(Action) != u'J')
        return;
    id = Action.mid(1);
    if (tScriptLineHooks* hooks = g_hooks.load())
        id = hooks->ExpandVariables(id);
}

QString TVorlaneScriptLine::GetPageID() const
{
    QString id;
    GetPageID(id);
    return id;
}

void TVorlaneScriptLine::SetPageID(const QString& id)
{
    Action = u'J' + id;
}

void TVorlaneScriptLine::SetSubScript(const QString& name)
{
    Action = u'S' + name;
}

// The counterpart of ReadFromNode: attribute names and bit orders must stay the same in both, or
// saved files change their meaning.
void TVorlaneScriptLine::WriteToXml(tXMLParser& xml, const QString& prefix) const
{
    auto put = [&](const char* name, const QString& value) { xml.SetValue(Attr(prefix, name), value); };
    // Seconds are not written, so a start at 14:05:09 comes back as 14:05:00.
    auto putDate = [&](const char* head, const tScriptLineDate& d) {
        const QString h = QLatin1String(head);
        xml.SetValue(prefix + u'[' + h + QStringLiteral("dv]"), Bool01(d.Valid));
        xml.SetValue(prefix + u'[' + h + QStringLiteral("dyr]"), QString::number(d.Date.year()));
        xml.SetValue(prefix + u'[' + h + QStringLiteral("dmn]"), QString::number(d.Date.month()));
        xml.SetValue(prefix + u'[' + h + QStringLiteral("ddy]"), QString::number(d.Date.day()));
        xml.SetValue(prefix + u'[' + h + QStringLiteral("th]"), QString::number(d.Time.hour()));
        xml.SetValue(prefix + u'[' + h + QStringLiteral("tm]"), QString::number(d.Time.minute()));
    };
    putDate("start_", Start);
    putDate("end_", End);

    // Day 1, Sunday, is bit 0 and day 7, Saturday, is bit 6. Monday to Friday sets bits 1 to 5,
    // which is 62 and is written "3E", high digit first.
    int dow = 0;
    for (int d = 1; d <= 7; ++d)
        if (DaysOfWeek[size_t(d)])
            dow |= 1 << (d - 1);
    put("dow", QString(HexChar(dow >> 4)) + HexChar(dow));

    // One digit for each hour, its lowest bit being the first quarter. An hour that plays only in
    // its first half has bits 0 and 1 and is written "3".
    QString tod;
    for (int h = 0; h < 24; ++h) {
        int v = 0;
        for (int q = 0; q < 4; ++q)
            if (QuarterHours[size_t(h * 4 + q)])
                v |= 1 << q;
        tod.append(HexChar(v));
    }
    put("tod", tod);
    put("camid", PercentEncode(LineID));

    // Fourteen digits have room for 56 weeks, but the array holds 53; the test on week keeps the
    // last digit from reading past it. A year with all weeks on is thirteen "F" and a final "1".
    QString woy;
    for (int k = 0; k < 14; ++k) {
        int v = 0;
        for (int b = 0; b < 4; ++b) {
            const int week = 4 * k + b + 1;
            if (week <= 53 && WeeksOfYear[size_t(week - 1)])
                v |= 1 << b;
        }
        woy.append(HexChar(v));
    }
    put("woy", woy);
    put("act", PercentEncode(Action));
    put("en", Bool01(Enabled));
    put("locked", Bool01(Locked));
    put("mr", Bool01(MaxRunsEnabled));
    put("mrc", QString::number(MaxRunCount));
    put("or", Bool01(OverrideDuration));
    put("otv", QString::number(OverrideSeconds));
    put("setvar", Bool01(Variables.SetVariable));
    put("varname", PercentEncode(Variables.VariableName));
    // The list goes into numbered child elements, not into an attribute; the reader takes them
    // back in element order.
    for (int m = 0; m < VariableList.size(); ++m)
        xml.SetValue(prefix + QStringLiteral(".varlist{") + QString::number(m) + u'}', PercentEncode(VariableList[m]));
    put("varlistinstcount", Bool01(Variables.RememberPosition));
    // The numbers in the file are not those in memory: 0 is written "1", 2 stays "2" and 1 is
    // written "0". The reader undoes this, and takes any other text as mode 1.
    put("varmode", Variables.ListMode == 0 ? QStringLiteral("1") : Variables.ListMode == 2 ? QStringLiteral("2") : QStringLiteral("0"));
    // Always "." as decimal point, whatever the machine's locale, so files travel between machines.
    put("add", PercentEncode(QString::number(DateTimeToDays(AddedAt), 'g', 15)));
}

// Meant for a line just constructed. Numbers, dates, times and the identity that do not parse or
// are empty leave the line's present value, while the switches and the day and hour masks are
// overwritten in any case, so old settings would mix with new ones on a line already in use.
void TVorlaneScriptLine::ReadFromNode(const tFastXMLTree& element)
{
    auto get = [&](const QByteArray& name) { return QString::fromUtf8(element.Attributes.Get(name)); };
    auto getBool = [&](const char* name) { return get(name) == QLatin1String("1"); };
    auto readInt = [&](const char* name, int32_t& value) {
        bool ok = false;
        const int v = get(name).toInt(&ok);
        if (ok)
            value = v;
    };
    auto readDate = [&](const char* head, tScriptLineDate& d) {
        const QByteArray h(head);
        // Each part lowers the shared ok, so one bad part rejects the whole date or the whole time
        // instead of mixing it with old parts. Date and time are judged apart: a 31st of February
        // leaves the old date but a good time is still taken.
        auto num = [&](const char* tail, bool& ok) {
            bool one = false;
            const int v = get(h + tail).toInt(&one);
            ok = ok && one;
            return v;
        };
        d.Valid = get(h + "dv") == QLatin1String("1");
        bool ok = true;
        const int y = num("dyr", ok), m = num("dmn", ok), dd = num("ddy", ok);
        const QDate date = ok ? QDate(y, m, dd) : QDate();
        if (date.isValid())
            d.Date = date;
        ok = true;
        const int th = num("th", ok), tm = num("tm", ok);
        const QTime time = ok ? QTime(th, tm, 0) : QTime();
        if (time.isValid())
            d.Time = time;
    };
    readDate("start_", Start);
    readDate("end_", End);

    const QString dow = get("dow");
    // "3E" gives 3 * 16 + 14 = 62, bits 1 to 5, Monday to Friday. Characters that are missing
    // count 0, so an empty text leaves the line with no day to play on.
    const int dowByte = HexDigit(dow.size() > 0 ? dow[0] : QChar()) * 16 + HexDigit(dow.size() > 1 ? dow[1] : QChar());
    for (int d = 1; d <= 7; ++d)
        DaysOfWeek[size_t(d)] = (dowByte >> (d - 1)) & 1;

    const QString tod = get("tod");
    for (int h = 0; h < 24; ++h) {
        // Hours the text does not reach are switched off, the opposite of what is done for weeks
        // below.
        const int v = h < tod.size() ? HexDigit(tod[h]) : 0;
        for (int q = 0; q < 4; ++q)
            QuarterHours[size_t(h * 4 + q)] = (v >> q) & 1;
    }

    // A line without a stored identity keeps the one its constructor made, so play counts still
    // have a key to go by.
    const QString id = PercentDecode(get("camid"));
    if (!id.isEmpty())
        LineID = id;

    const QString woy = get("woy");
    for (int week = 1; week <= 53; ++week) {
        // Week 10 is digit 2, bit 1: (10 - 1) / 4 = 2 and (10 - 1) % 4 = 1.
        const int k = (week - 1) / 4, b = (week - 1) % 4;
        const int v = k < woy.size() ? HexDigit(woy[k]) : 15;  // weeks the text does not reach play
        WeeksOfYear[size_t(week - 1)] = (v >> b) & 1;
    }

    Action = PercentDecode(get("act"));
    Enabled = getBool("en");
    Locked = getBool("locked");
    MaxRunsEnabled = getBool("mr");
    readInt("mrc", MaxRunCount);
    OverrideDuration = getBool("or");
    readInt("otv", OverrideSeconds);
    Variables.SetVariable = getBool("setvar");
    Variables.VariableName = PercentDecode(get("varname"));
    Variables.RememberPosition = getBool("varlistinstcount");
    const QString mode = get("varmode");
    Variables.ListMode = mode == QLatin1String("1") ? 0 : mode == QLatin1String("2") ? 2 : 1;

    // Files written on machines with a decimal comma carry ","; ours always carry ".".
    QString added = PercentDecode(get("add"));
    added.replace(u',', u'.');
    bool ok = false;
    const double days = added.toDouble(&ok);
    // The conversion also accepts "inf" and "nan", and a huge number has no usable date; such
    // values leave AddedAt as it was. The bound of three million days is some 8,200 years either
    // way.
    if (ok && std::isfinite(days) && std::fabs(days) < 3e6)
        AddedAt = DaysToDateTime(days);

    // The list's entries are the line's "varlist" elements, in their order.
    VariableList.clear();
    // Keys and Children run in parallel: the key at i names the child at i.
    for (qsizetype i = 0; i < element.Keys.size(); ++i)
        if (KeyNamed(element.Keys[i], "varlist"))
            VariableList.append(PercentDecode(QString::fromUtf8(element.Children[size_t(i)]->Text)));
    // At most one blank entry is taken off the end, and never the only one: "a", "", "" becomes
    // "a", "", and a list of a single blank entry stays.
    if (VariableList.size() > 1 && VariableList.last().trimmed().isEmpty())
        VariableList.removeLast();

    // Comes after the identity and the limit switch have been read, since it needs both. The count
    // returned is not used here.
    if (MaxRunsEnabled)
        if (tScriptLineHooks* hooks = g_hooks.load())
            hooks->PlayCount(LineID);
}

// --- Free line operations --------------------------------------------------------------------
std::unique_ptr<TVorlaneScriptLine> CloneScriptLine(const TVorlaneScriptLine& line)
{
    // Makes a new line with the same schedule and action: identity and AddedAt are the
    // constructor's and Locked is not taken over, so the clone does not share the original's play
    // count. Fields are copied by hand; one added to the class and forgotten here silently keeps
    // its default in each clone and copy.
    auto copy = std::make_unique<TVorlaneScriptLine>();
    copy->Start = line.Start;
    copy->End = line.End;
    copy->DaysOfWeek = line.DaysOfWeek;
    copy->QuarterHours = line.QuarterHours;
    copy->MaxRunCount = line.MaxRunCount;
    copy->MaxRunsEnabled = line.MaxRunsEnabled;
    copy->Enabled = line.Enabled;
    copy->OverrideDuration = line.OverrideDuration;
    copy->OverrideSeconds = line.OverrideSeconds;
    copy->Action = line.Action;
    copy->WeeksOfYear = line.WeeksOfYear;
    copy->Variables = line.Variables;
    copy->VariableList = line.VariableList;
    return copy;
}

// The same line once more: with the identity it also shares the play count, which is kept by
// LineID. Assign uses this one.
std::unique_ptr<TVorlaneScriptLine> CopyScriptLine(const TVorlaneScriptLine& line)
{
    auto copy = CloneScriptLine(line);
    copy->LineID = line.LineID;
    copy->Locked = line.Locked;
    copy->AddedAt = line.AddedAt;
    return copy;
}

// The name is empty both for a line of another kind and for a bare "S"; IsSubScriptLine tells the
// two apart.
void GetSubScriptName(const TVorlaneScriptLine& line, QString& name)
{
    name = FirstUpper(line.Action) == u'S' ? line.Action.mid(1) : QString();
}

bool IsSubScriptLine(const TVorlaneScriptLine& line)
{
    return FirstUpper(line.Action) == u'S';
}

bool IsAutoLine(const TVorlaneScriptLine& line)
{
    return FirstUpper(line.Action) == u'A';
}

bool IsPageLine(const TVorlaneScriptLine& line)
{
    const QChar c = FirstUpper(line.Action);
    return c == u'P' || c == u'J';
}

void DecodeAutoLineSettings(const TVorlaneScriptLine& line, tAutoLineSettings& settings)
{
    // Reset first, so a line that is not an auto line gives plain defaults and nothing of an
    // earlier decode.
    settings = tAutoLineSettings();
    if (!IsAutoLine(line))
        return;
    const QString& a = line.Action;
    const QChar kind = a.size() > 1 ? a[1] : QChar();
    // A missing character or one outside "1" to "4" becomes kind 0, which has no name at its end.
    settings.Kind = (kind >= u'1' && kind <= u'4') ? uint8_t(kind.unicode() - u'0') : 0;
    settings.MustMatchTargets = a.size() > 2 && a[2] == u'1';
    QString rest = a.mid(3);
    // Each value ends at a comma. From "5,12,News, late" two values would take 5 and 12 and leave
    // "News, late": only as many commas are used up as there are values, so the name may hold
    // commas itself. When the commas run out, the remaining values become -1 and the rest still
    // serves as the name.
    for (auto& v : settings.Values) {
        const qsizetype comma = rest.indexOf(u',');
        if (comma < 0) {
            v = -1;
            continue;
        }
        v = ParseInt64Text(rest.left(comma));
        rest = rest.mid(comma + 1);
    }
    switch (settings.Kind) {
    case 2: settings.ScriptName = rest; break;
    case 3: settings.PageVariable = rest; break;
    case 4: settings.SequenceScriptName = rest; break;
    default: break;
    }
}

// Replaces the whole action, which turns any line into an auto line. A comma follows each value,
// the last one too, because the decoder looks for one per value before it takes the rest as the
// name.
void EncodeAutoLineSettings(TVorlaneScriptLine& line, const tAutoLineSettings& settings)
{
    QString a = QStringLiteral("A");
    a.append(settings.Kind >= 1 && settings.Kind <= 4 ? QChar(u'0' + settings.Kind) : QChar(u'0'));
    a.append(settings.MustMatchTargets ? u'1' : u'0');
    for (int64_t v : settings.Values) {
        a.append(QString::number(v));
        a.append(u',');
    }
    switch (settings.Kind) {
    case 2: a.append(settings.ScriptName); break;
    case 3: a.append(settings.PageVariable); break;
    case 4: a.append(settings.SequenceScriptName); break;
    default: break;
    }
    line.Action = a;
}

namespace {

// The first rule that fails sets StatusText and ends the test, so only one reason is ever given; a
// line that passes has an empty status. The line is therefore changed by being asked, and the
// status belongs to the latest question.
bool IsLineActiveAt(TVorlaneScriptLine& line, bool checkTimeOfDay, const QDate& date, const QTime& time)
{
    line.StatusText.clear();
    if (!line.Enabled)
        return Inactive(line, QStringLiteral("Disabled"), QStringLiteral("Line skipped because it is not enabled"));
    // Qt counts Monday 1 to Sunday 7: Sunday gives 7 % 7 + 1 = 1 and Saturday 6 % 7 + 1 = 7. An
    // invalid date lands on day 1 as well, but its week number 0 fails the week rule.
    const int day = date.dayOfWeek() % 7 + 1;  // 1 Sunday to 7 Saturday
    if (!line.DaysOfWeek[size_t(day)])
        return Inactive(line, QStringLiteral("Disabled on this day of the week"),
                        QStringLiteral("Line skipped because it is not allowed to play on this day of the week"));
    // Weeks are ISO weeks: they begin on Monday, and the first days of January can belong to the
    // last week of the year before. 1 January 2023 is week 52.
    const int week = date.weekNumber();
    if (week < 1 || week > 53 || !line.WeeksOfYear[size_t(week - 1)])
        return Inactive(line, QStringLiteral("Disabled on this week of the year"),
                        QStringLiteral("Line skipped because it is not allowed to play on this week of the year"));
    if (checkTimeOfDay) {
        // 14:50 is quarter 14 * 4 + 3 = 59 of the 96 in a day.
        if (!line.QuarterHours[size_t(time.hour() * 4 + std::min(time.minute() / 15, 3))])
            return Inactive(line, QStringLiteral("Disabled at this time of day"),
                            QStringLiteral("Line skipped because it is not allowed to play at this time of day"));
    }
    // The start moment itself already plays, and so does the end moment in the rule below. An end
    // date without a time is its midnight, so the line stops as that day begins, not as it closes.
    if (line.Start.Valid && CompareWallClock(date, time, line.Start) < 0) {
        const QString moment = FormatMoment(line.Start);
        return Inactive(line, QStringLiteral("Disabled until ") + moment,
                        QStringLiteral("Line skipped because it is not allowed to play until ") + moment);
    }
    if (line.End.Valid && CompareWallClock(date, time, line.End) > 0) {
        const QString moment = FormatMoment(line.End);
        return Inactive(line, QStringLiteral("Disabled after ") + moment,
                        QStringLiteral("Line skipped because it is not allowed to play after ") + moment);
    }
    // Without hooks there are no counts and no limit. With a limit of 3 the line plays at counts
    // 0, 1 and 2 and stops at 3. Sub-script lines are exempt here and are not counted by
    // IncrementLinePlayCount either; the two conditions must agree.
    tScriptLineHooks* hooks = g_hooks.load();
    if (hooks && line.MaxRunsEnabled && !IsSubScriptLine(line) && hooks->PlayCount(line.LineID) >= line.MaxRunCount)
        return Inactive(line, QStringLiteral("Played too many times (") + line.LineID + u')',
                        QStringLiteral("Line skipped because has already been displayed the requested number of times (") +
                            line.LineID + u')');
    return true;
}

}  // namespace

bool IsLineActive(TVorlaneScriptLine& line, bool checkTimeOfDay, const QDateTime& when)
{
    return IsLineActiveAt(line, checkTimeOfDay, when.date(), when.time());
}

bool LineChangesDuringDay(TVorlaneScriptLine& line, const QDate& day)
{
    // Both ends of the day are asked without the time-of-day rule, so a difference between them
    // comes from the start, the end or the count. When both may play, only the quarter pattern can
    // vary, and it does when any quarter differs from the first. StatusText is left as the 23:59
    // question set it.
    const bool first = IsLineActiveAt(line, false, day, QTime(0, 0));
    const bool last = IsLineActiveAt(line, false, day, QTime(23, 59));
    if (first && last)
        return std::any_of(line.QuarterHours.begin(), line.QuarterHours.end(),
                           [&](bool q) { return q != line.QuarterHours[0]; });
    return first != last;
}

// Gives 0 for playing, 1 for not playing and 2 for a day that has both. With no change during the
// day, one moment in its middle stands for all of it.
int LineStatusOfDay(TVorlaneScriptLine& line, const QDateTime& halfDayLater, bool changesDuringDay)
{
    if (changesDuringDay)
        return 2;
    return IsLineActive(line, true, halfDayLater) ? 0 : 1;
}

int LineStatusInPeriod(TVorlaneScriptLine& line, bool wholeDay, const QDateTime& when)
{
    // Needs when to be the start of the day: twelve hours on is then noon. From 18:00 it would ask
    // about 06:00 of the next day, while the change test still looks at the first.
    if (wholeDay)
        return LineStatusOfDay(line, when.addSecs(12 * 3600), LineChangesDuringDay(line, when.date()));
    const QTime t = when.time();
    // Rounded down to the quarter: 14:50 becomes 14:45, and the moments asked are 14:45:01,
    // 14:59:59 and 14:53:00. All three fall in the same slot of QuarterHours, so early and late
    // differ only when another rule turns in between, such as a start at 14:50.
    const QDateTime quarter(when.date(), QTime(t.hour(), t.minute() - t.minute() % 15, 0));
    const bool early = IsLineActive(line, true, quarter.addSecs(1));
    const bool late = IsLineActive(line, true, quarter.addSecs(14 * 60 + 59));
    if (early != late)
        return 2;
    return IsLineActive(line, true, quarter.addSecs(8 * 60)) ? 0 : 1;
}

void IncrementLinePlayCount(const TVorlaneScriptLine& line)
{
    // Only lines with a limit are counted, so runs made while the limit is off are not reported to
    // the hooks.
    if (line.MaxRunsEnabled && !IsSubScriptLine(line))
        if (tScriptLineHooks* hooks = g_hooks.load())
            hooks->IncrementPlayCount(line.LineID);
}

void ShuffleVariableList(TVorlaneScriptLine& line)
{
    QStringList source = line.VariableList;
    QStringList shuffled;
    // Entries are drawn at random and removed as they are drawn, so each one, duplicates included,
    // lands in the result exactly once. The bound is exclusive, and the loop ends before it could
    // be 0.
    while (!source.isEmpty())
        shuffled.append(source.takeAt(QRandomGenerator::global()->bounded(int(source.size()))));
    line.VariableList = shuffled;
}

void ReverseVariableList(TVorlaneScriptLine& line)
{
    std::reverse(line.VariableList.begin(), line.VariableList.end());
}

// --- tVorlaneScript --------------------------------------------------------------------------
namespace {

// Why bytes that the parser refused are no script, in words for a log.
QString NotAScriptReason(const QByteArray& bytes)
{
    const auto starts = [&](const char* prefix, int length) { return bytes.startsWith(QByteArray(prefix, length)); };
    // The byte order marks are looked for before zero bytes, because UTF-16 text usually holds
    // zero bytes too and would get the vaguer reason.
    if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2))
        return QStringLiteral("it is written in UTF-16, not in UTF-8");
    if (bytes.contains('\0'))
        return QStringLiteral("it holds zero bytes (another encoding than UTF-8, or no text at all)");
    // Trimmed so that blanks before the first tag do not hide it; only the beginning is copied,
    // whatever the size of the file.
    const QByteArray head = bytes.left(200).trimmed();
    if (!head.startsWith("<"))
        return QStringLiteral("it is not XML");
    return QStringLiteral("it is not an XML script (no XML declaration at its start)");
}

// True when the text ends with the close of its document element, as every saved script does.
bool EndsWhole(const QByteArray& bytes)
{
    // Blanks, line ends and control bytes after the last tag do not count. The cast keeps bytes
    // from 0x80 up from being negative and passing as blanks.
    qsizetype end = bytes.size();
    while (end > 0 && static_cast<unsigned char>(bytes[end - 1]) <= ' ')
        --end;
    if (end > 0 && bytes[end - 1] == '>') {
        const qsizetype open = bytes.lastIndexOf('<', end - 1);
        if (open >= 0) {
            // "</Vorlane>" and an empty "<vorlane ... />" are whole; a text that ends in "</line>"
            // was cut, even though its last tag is complete.
            const QByteArray tag = bytes.mid(open, end - open).toLower();
            return tag.startsWith("</vorlane") || (tag.startsWith("<vorlane") && tag.endsWith("/>"));
        }
    }
    return false;
}

}  // namespace

tVorlaneScript::tVorlaneScript()
{
    Clear();
}

tVorlaneScript::~tVorlaneScript() = default;

// Gives the state the constructor, LoadFromFile and Assign start from. LastError is not touched,
// so a load empties it itself.
void tVorlaneScript::Clear()
{
    lines_.clear();
    Flattened.reset();
    InfinitePagesAllowed = false;
    InfiniteReplacement = 240;
    MaxPageLengthEnabled = false;
    MaxPageLength = 240;
    Name.clear();
    Notes.clear();
    Mode = 0;
    LinesPerLoop = 1;
    RandomLinesPerLoop = 1;
    SkipLoopsEnabled = false;
    SkipEvery = 1;
    PositionSlot = -1;
}

// The script keeps ownership. The pointer stays good while other lines are added or moved, since
// the vector holds pointers to the lines, and ends when this line is deleted or the script is
// cleared.
TVorlaneScriptLine* tVorlaneScript::GetLine(int index) const
{
    return index >= 0 && index < Count() ? lines_[size_t(index)].get() : nullptr;
}

TVorlaneScriptLine* tVorlaneScript::AddLine(std::unique_ptr<TVorlaneScriptLine> line)
{
    return InsertLine(Count(), std::move(line));
}

TVorlaneScriptLine* tVorlaneScript::InsertLine(int index, std::unique_ptr<TVorlaneScriptLine> line)
{
    if (!line)
        return nullptr;
    // Outside a load, a line counts as added now, whatever date it carried. While loading, the
    // date is left to ReadFromNode.
    if (!Loading)
        line->AddedAt = QDateTime::currentDateTime();
    // -5 inserts at the front and 99 in a script of three lines appends; an index is never
    // refused.
    index = std::clamp(index, 0, Count());
    lines_.insert(lines_.begin() + index, std::move(line));
    return lines_[size_t(index)].get();
}

void tVorlaneScript::Delete(int index)
{
    if (index >= 0 && index < Count())
        lines_.erase(lines_.begin() + index);
}

// Hands the line to the caller. Putting it back with InsertLine stamps it with a new AddedAt; Move
// keeps the old one because it works on the vector directly.
std::unique_ptr<TVorlaneScriptLine> tVorlaneScript::Extract(int index)
{
    if (index < 0 || index >= Count())
        return nullptr;
    auto line = std::move(lines_[size_t(index)]);
    lines_.erase(lines_.begin() + index);
    return line;
}

void tVorlaneScript::Move(int from, int to)
{
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
        return;
    // The target index counts after the removal: moving 0 to 2 in A B C D gives B C A D, so the
    // line ends up at index to in either direction.
    auto line = std::move(lines_[size_t(from)]);
    lines_.erase(lines_.begin() + from);
    lines_.insert(lines_.begin() + to, std::move(line));
}

bool tVorlaneScript::LoadFromFile(const QString& file, int maxLines)
{
    // True does not mean that nothing was wrong: LastError can then still hold a warning, about a
    // missing root element or a file cut short. On false it holds the reason and the script has no
    // lines.
    Clear();
    // The value for a file that does not state its own; a new script has 240 instead.
    InfiniteReplacement = 120;
    LastError.clear();
    // Must outlive the parsing, as AddLine runs inside the parser's callback.
    LoadingGuard guard(Loading);

    const QFileInfo info(file);
    if (!info.exists() || info.size() == 0) {
        // An empty script counts as lost too, and is taken from its temporary copy when there is
        // one.
        const QString temp = file + QStringLiteral(".temp");
        if (!QFileInfo::exists(temp)) {
            LastError = info.exists() ? QStringLiteral("it is empty") : QStringLiteral("it does not exist");
            return false;
        }
        // A save that stopped before its rename left the whole script in the temporary file.
        QFile::remove(file);
        // QFile::copy does not overwrite, hence the removal before it. The temporary file stays in
        // place, so a failed copy can be tried again.
        if (!QFile::copy(temp, file)) {
            LastError = QStringLiteral("its saved copy \"%1\" could not be put in its place").arg(temp);
            return false;
        }
    }
    // Read only as a regular file: a pipe put in a script's place would hold the reader for good.
    QByteArray bytes;
    QString reason;
    if (!platform::ReadRegularFile(file, kMaxFileBytes, bytes, &reason)) {
        LastError = QStringLiteral("it cannot be read (%1)").arg(reason);
        return false;
    }

    tXMLParser xml(false, true);
    // Each line is taken from the parser as soon as it is read, and the line past the last one
    // wanted is dropped unread: the file's lines are never all held at once as elements.
    xml.ElementRead = [&](const QList<QByteArray>& path, const tFastXMLTree& element) {
        // Everything but the lines of the first script element is kept in the tree, because the
        // settings are read from it after the parse.
        if (path.size() != 3 || path[0].compare("vorlane{0}", Qt::CaseInsensitive) != 0
            || path[1].compare("script{0}", Qt::CaseInsensitive) != 0 || !KeyNamed(path[2], "line"))
            return true;
        // The line is added first and filled afterwards through the pointer returned. A maxLines
        // of 0 reads the settings alone.
        if (Count() < maxLines)
            AddLine(std::make_unique<TVorlaneScriptLine>())->ReadFromNode(element);
        return false;
    };
    if (!xml.LoadFromString(bytes)) {
        // Lines may already have been added before the parser gave up; they must not remain in a
        // script that counts as not loaded.
        Clear();
        LastError = NotAScriptReason(bytes);
        return false;
    }
    // The parser reads what it can of a file that ends early; what was read plays, and the
    // reader is told that the rest is missing.
    if (!xml.NodeExists(QStringLiteral("vorlane")))
        LastError = QStringLiteral("it holds no script (no \"vorlane\" element)");
    else if (!EndsWhole(bytes))
        LastError = QStringLiteral("it is cut short after %1 bytes; only the lines before the cut are read").arg(bytes.size());
    auto info_ = [&](const char* name) { return xml.GetValue(QStringLiteral("vorlane.scriptinfo[") + QLatin1String(name) + u']'); };
    const QString mode = info_("mode");
    // Case does not matter, and any other text, "NORMAL" or none, means 0. SaveToFile writes the
    // same three words.
    Mode = mode.compare(QLatin1String("XLOOP"), Qt::CaseInsensitive) == 0         ? 1
           : mode.compare(QLatin1String("XRANDOMLOOP"), Qt::CaseInsensitive) == 0 ? 2
                                                                                  : 0;
    SkipLoopsEnabled = info_("skipxloops") == QLatin1String("1");
    MaintainPosition = info_("MaintainPosition") == QLatin1String("1");
    InfinitePagesAllowed = info_("inf") == QLatin1String("1");
    MaxPageLengthEnabled = info_("mpt") == QLatin1String("1");
    auto intOr = [&](const char* name, int32_t fallback) {
        bool ok = false;
        const int v = info_(name).toInt(&ok);
        return ok ? v : fallback;
    };
    LinesPerLoop = intOr("lpl", 1);
    RandomLinesPerLoop = intOr("lprl", 1);
    SkipEvery = intOr("skipx", 1);
    // These two fall back on the values set before the parse: 120 from the start of this load and
    // 240 from Clear.
    InfiniteReplacement = intOr("ft", InfiniteReplacement);
    MaxPageLength = intOr("mp", MaxPageLength);
    Name = PercentDecode(info_("name"));
    Notes = PercentDecode(info_("notes"));
    return true;
}

bool tVorlaneScript::SaveToFile(const QString& file) const
{
    tXMLParser xml(false, true);
    xml.IndentOutput = true;
    // Lines are numbered from 0 in their present order, under the path that the loader's callback
    // accepts.
    for (int n = 0; n < Count(); ++n)
        lines_[size_t(n)]->WriteToXml(xml, LinePath(n));
    auto put = [&](const char* name, const QString& value) {
        xml.SetValue(QStringLiteral("vorlane.scriptinfo[") + QLatin1String(name) + u']', value);
    };
    put("name", PercentEncode(Name));
    put("ft", QString::number(InfiniteReplacement));
    put("inf", Bool01(InfinitePagesAllowed));
    put("mpt", Bool01(MaxPageLengthEnabled));
    put("mp", QString::number(MaxPageLength));
    put("mode", Mode == 1 ? QStringLiteral("XLOOP") : Mode == 2 ? QStringLiteral("XRANDOMLOOP") : QStringLiteral("NORMAL"));
    put("MaintainPosition", Bool01(MaintainPosition));
    put("skipxloops", Bool01(SkipLoopsEnabled));
    put("lpl", QString::number(LinesPerLoop));
    put("lprl", QString::number(RandomLinesPerLoop));
    put("skipx", QString::number(SkipEvery));
    put("notes", PercentEncode(Notes));
    xml.SetEncoding(QStringLiteral("UTF-8"));
    const QByteArray text = xml.SaveToString();

    // Written beside the script, flushed to the disk and renamed over it, so a reader sees the old
    // or the new script whole, and a save that cannot write or replace the script says why.
    LastError.clear();
    platform::SaveOptions options;
    options.syncToDisk = true;
    QString error;
    if (!platform::SaveFile(file, text, &error, options)) {
        LastError = error;
        return false;
    }
    return true;
}

// The names in path count as scripts already being followed; the list itself is not changed. This
// script is not marked unless path names it, yet a loop back to it is found one round later: its
// file is loaded as a sub-script, and the next call to it, or to a script it passed through, meets
// a key on the path.
bool tVorlaneScript::ContainsScriptLoop(const QString& folder, QStringList& path) const
{
    // A walk with its own stack: a chain of thousands of scripts must not exhaust the program's.
    // A script followed to its end without a loop is not followed again, so scripts that name
    // the same sub-script many times cost one reading of it, not one per way to reach it.
    // Scripts are told apart by their files, found as the player finds them: "SUB.vls" and
    // "sub.vls" are one script, as the player's recursion check sees them.
    const auto keyOf = [&folder](const QString& name) {
        // A name without a file still gets a key, so equal names match whatever their case or
        // outer blanks.
        const QString file = ScriptFileOf(folder, name);
        return file.isEmpty() ? name.trimmed().toCaseFolded() : ScriptFileKey(file);
    };
    QSet<QString> onPath;
    for (const QString& name : path)
        onPath.insert(keyOf(name));
    QSet<QString> done;
    // One script being walked. The first frame points at this script and owns nothing; the others
    // own what they loaded, and script points into it. An empty key marks the first frame, which
    // is entered in neither set.
    struct Frame
    {
        std::unique_ptr<tVorlaneScript> owned;
        const tVorlaneScript* script;
        int next;
        QString key;
    };
    std::vector<Frame> stack;
    stack.push_back({nullptr, this, 0, QString()});
    while (!stack.empty()) {
        // Refers into the vector, so it is used only before the push or pop that ends the round.
        Frame& top = stack.back();
        if (top.next >= top.script->Count()) {
            if (!top.key.isEmpty()) {
                // A finished script leaves the path, as meeting it again from elsewhere is no
                // loop: when A calls B and C and both call D, D is done after B, and C passes over
                // it.
                onPath.remove(top.key);
                done.insert(top.key);
            }
            stack.pop_back();
            continue;
        }
        // Stepped on before going down, so the walk resumes at the following line when the
        // sub-script is finished.
        const TVorlaneScriptLine& line = *top.script->GetLine(top.next++);
        if (!IsSubScriptLine(line))
            continue;
        QString name;
        GetSubScriptName(line, name);
        const QString key = keyOf(name);
        if (onPath.contains(key))
            return true;
        if (done.contains(key))
            continue;
        auto sub = std::make_unique<tVorlaneScript>();
        const QString file = ScriptFileOf(folder, name);
        // A file that cannot be read leads nowhere.
        if (file.isEmpty() || !sub->LoadFromFile(file)) {
            done.insert(key);
            continue;
        }
        onPath.insert(key);
        // Taken before the move: the braces are evaluated from left to right, and sub would be
        // null by the time the second member is set.
        const tVorlaneScript* script = sub.get();
        stack.push_back({std::move(sub), script, 0, key});
    }
    return false;
}

void tVorlaneScript::Assign(const tVorlaneScript& other, int maxLines)
{
    // Clear would empty the source when a script is assigned to itself.
    if (&other == this)
        return;
    Clear();
    // A negative maxLines counts as 0 and still copies the settings.
    const size_t count = std::min(other.lines_.size(), size_t(std::max(0, maxLines)));
    lines_.reserve(count);
    // Copied with their identities, so both scripts share play counts, and put straight into the
    // vector so that each keeps its AddedAt.
    for (size_t i = 0; i < count; ++i)
        lines_.push_back(CopyScriptLine(*other.lines_[i]));
    InfinitePagesAllowed = other.InfinitePagesAllowed;
    InfiniteReplacement = other.InfiniteReplacement;
    MaxPageLengthEnabled = other.MaxPageLengthEnabled;
    MaxPageLength = other.MaxPageLength;
    Name = other.Name;
    Notes = other.Notes;
    Mode = other.Mode;
    LinesPerLoop = other.LinesPerLoop;
    RandomLinesPerLoop = other.RandomLinesPerLoop;
    SkipLoopsEnabled = other.SkipLoopsEnabled;
    SkipEvery = other.SkipEvery;
    MaintainPosition = other.MaintainPosition;
}

void ReadScriptDisplayName(const QString& file, QString& name)
{
    // Stays the answer when the file cannot be read or parsed, so the caller always has a text to
    // show.
    name = QStringLiteral("Script not found...");
    // The picker names every script of a folder: a pipe among them must not hold it.
    QByteArray bytes;
    if (!platform::ReadRegularFile(file, tVorlaneScript::kMaxFileBytes, bytes))
        return;
    tXMLParser xml(false, true);
    if (xml.LoadFromString(bytes))
        name = PercentDecode(xml.GetValue(QStringLiteral("vorlane.scriptinfo[name]")));
}

QString ReadScriptDisplayName(const QString& file)
{
    QString name;
    ReadScriptDisplayName(file, name);
    return name;
}
