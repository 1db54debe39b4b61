/*
 * Expands the "$$" tokens of a text from left to right. Substitute cuts out each token body and
 * hands it to ResolveVariable, which looks up a user variable or, after a leading "_", a system
 * value or directive. Directives evaluate their formula through Evaluate, which may expand tokens
 * again, so Substitute and Evaluate call each other and a nesting count marks the outermost
 * expansion. An arithmetic fault is thrown from Evaluate and ends in Guarded at the outermost
 * guarded call, except inside an RSS field, which just becomes empty. Assignments and
 * variables.ini write to the same UserVariables table that later tokens read.
 */
#include "core/lang/AdvancedEvents.h"

#include "core/lang/DateTimeFormat.h"
#include "core/lang/IPHelper.h"
#include "core/lang/XAEval.h"
#include "platform/files/Paths.h"

#include "platform/settings/IniFile.h"
#include "platform/settings/Registry.h"

#include <QGuiApplication>
#include <QScreen>

#include <time.h>

namespace lang {

namespace {

// An arithmetic fault inside an expression; it ends the outermost expansion.
struct LanguageFault {
    // The engine's own error text; Guarded copies it to LastError() and to the caller's error
    // string.
    QString message;
};

// Keeps the nesting count right however an expansion ends.
class NestingGuard {
public:
    explicit NestingGuard(int& count) : count(count) { ++count; }
    ~NestingGuard() { --count; }
    // A copy would lower the count a second time when destroyed, and Substitute would then take an
    // inner expansion for the outermost one.
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    int& count;
};

// Characters that end a plain name. "$" is among them so that "$$a$$b" splits into two tokens,
// while "." and "[" are not, so "price." is looked up with its dot and "list[2]" stays one name.
bool IsTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u <= 0x1F || u == u' ' || u == u'+' || u == u'$' || u == u'/' || u == u'\\' || u == u'\''
        || u == u'"' || u == u':' || u == u',' || u == u']';
}

// Removes leading and trailing spaces and control characters.
QString TrimControl(const QString& text)
{
    // RunCondition needs both ends trimmed because ReadInt32 forgives leading spaces only: "1 "
    // would not count as a number, and a true condition would be missed.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// Reads a whole text as a decimal 32-bit integer (leading spaces allowed).
std::optional<qint32> ReadInt32(const QString& text)
{
    // Anything but a whole number gives nullopt, and the directives treat that as not true. So
    // "1.5" and "abc" trigger no action, while "-3" does.
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    QString digits = text.mid(i);
    if (digits.isEmpty())
        return std::nullopt;
    for (qsizetype k = 0; k < digits.size(); ++k) {
        const QChar c = digits.at(k);
        // isDigit() also accepts the digits of other scripts, hence the ASCII limit. A sign is
        // allowed in the first place only, and a sign standing alone passes here but fails in
        // toInt.
        if (!(c.isDigit() && c.unicode() < 128) && !(k == 0 && (c == u'+' || c == u'-')))
            return std::nullopt;
    }
    bool ok = false;
    // Values outside 32 bits are refused rather than wrapped: 2147483647 is read, 2147483648 gives
    // nullopt.
    const qint32 value = digits.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// Without the separator the whole text comes back, whereas TextAfter then gives an empty one. A
// caller that must tell a missing comma from an empty part has to check contains() itself, as the
// jump and set directives do.
QString TextBefore(const QString& text, QChar c)
{
    const qsizetype at = text.indexOf(c);
    return at < 0 ? text : text.left(at);
}

QString TextAfter(const QString& text, QChar c)
{
    const qsizetype at = text.indexOf(c);
    return at < 0 ? QString() : text.mid(at + 1);
}

// The function-local static is built on the first call, so code running during static
// initialisation can already reach it. It holds null until Instance() or SetInstance() fills it.
std::unique_ptr<VariableLanguage>& InstanceSlot()
{
    static std::unique_ptr<VariableLanguage> instance;
    return instance;
}

}  // namespace

const QStringList EventNames = {"On Entry", "On Exit", "On Timeout", "On Key Press"};

const QStringList TokenTemplates = {
    "$$_channelscript", "$$_time", "$$_date", "$$_now", "$$_hour12", "$$_hour24", "$$_ampm", "$$_min", "$$_sec",
    "$$_day", "$$_dow", "$$_month", "$$_monthname", "$$_year", "$$_datefmt[dd/mm/yyyy hh:nn:ss]", "$$_playername",
    "$$_playerdesc", "$$_monitorno", "$$_machineid", "$$_sequencenumber", "$$_errorhappened", "$$_lasterror",
    "$$_projectid", "$$_projectname", "$$_projectmedia", "$$_projectscripts", "$$_projecthelpers", "$$_pageid",
    "$$_pagename", "$$_ipaddress", "$$_macaddress", "$$_screenwidth", "$$_screenheight", "$$_volumeleft",
    "$$_volumeright", "$$_null:", "$$_rss[feedid,storyindex,title]", "$$_rss[feedid,storyindex,story]",
    "$$_rss[feedid,storyindex,mediafile]", "$$_rss[feedid,storyindex,mediadesc]", "$$_rss[feedid,storyindex,url]",
    "$$_rss[feedid,storyindex,pubdate,datefmt]", "$$_eval[formula]", "$$_jumpif[pageid,expression]",
    "$$_quitif[expression]", "$$_timeoutif[expression]", "$$_tick", "$$_setif[$$variable,value,expression]",
};

// The names are written in lower case and without "$$" because ResolveBuiltInVariable compares the
// lowered body. A name added here needs an answer there or in HostVariable, or it is echoed back
// as plain text.
const QStringList SystemVariableNames = {
    "_channelscript", "_time", "_date", "_now", "_hour12", "_hour24", "_ampm", "_min", "_sec", "_day", "_dow",
    "_month", "_monthname", "_year", "_playername", "_playerdesc", "_monitorno", "_machineid", "_sequencenumber",
    "_errorhappened", "_lasterror", "_projectid", "_projectname", "_projectmedia", "_projectscripts",
    "_projecthelpers", "_pageid", "_pagename", "_ipaddress", "_macaddress", "_screenwidth", "_screenheight",
    "_volumeleft", "_volumeright",
};

// ---- environment ----

LanguageEnvironment::~LanguageEnvironment() = default;

QDateTime LanguageEnvironment::Now() const
{
    return QDateTime::currentDateTime();
}

quint32 LanguageEnvironment::TickCount() const
{
    timespec ts = {};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    // The sum is made in 64 bits and only then cut to 32, so the count wraps after about 49.7
    // days: 4294968 seconds give 4294968000 ms, which is returned as 704.
    return quint32(quint64(ts.tv_sec) * 1000 + quint64(ts.tv_nsec) / 1000000);
}

QLocale LanguageEnvironment::Locale() const
{
    return QLocale();
}

QSize LanguageEnvironment::PrimaryScreenSize() const
{
    // primaryScreen() needs a QGuiApplication. A console program, or one with no application
    // object yet, fails the cast and gets the empty size.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

QString LanguageEnvironment::LocalIPAddress() const
{
    return GetLocalIPAddressText();
}

QString LanguageEnvironment::MacAddress() const
{
    return GetMacAddressText();
}

QString LanguageEnvironment::KioskName() const
{
    platform::Registry registry(platform::RootKey::HKEY_LOCAL_MACHINE);
    // A missing key and a missing or empty name end the same way for HostVariable, which shows its
    // placeholder for an empty text.
    if (!registry.OpenKeyReadOnly(QStringLiteral("software\\quenlow\\Pellomar")))
        return QString();
    return registry.ReadString(QStringLiteral("_kioskname"));
}

QString LanguageEnvironment::ProgramFolder() const
{
    return platform::ExeFolder();
}

// ---- event scripts ----

void tAdvancedEvents::SetText(const QString& text)
{
    lines.clear();
    for (const QString& piece : text.split(u'\n'))
        if (!piece.isEmpty())
            lines.append(piece);
}

QString tAdvancedEvents::GetText() const
{
    return lines.join(u'\n');
}

// ---- token grammar ----

int FindClosingBracket(const QString& text, bool inside)
{
    qsizetype i = 0;
    int depth = 1;
    // Starting at the first "[" with depth 0 lets the loop count that bracket itself. In
    // "x[a[b]c]d" the depth goes 1, 2, 1, 0 and the result is index 7; with inside set, "[a]b]"
    // goes 2, 1, 0 and gives 4.
    if (!inside) {
        i = text.indexOf(u'[');
        if (i < 0)
            return int(text.size());
        depth = 0;
    }
    for (; i < text.size(); ++i) {
        if (text.at(i) == u'[') {
            ++depth;
        } else if (text.at(i) == u']') {
            if (--depth <= 0)
                return int(i);
        }
    }
    return int(text.size());
}

int VariableTokenLength(const QString& rest)
{
    // Eleven characters are enough to recognise the longest word, "_TIMEOUTIF[", and save
    // upper-casing the whole remaining text for each token. A longer word added below needs a
    // larger number here.
    const QString head = UpperAscii(rest.left(11));
    // The colon would otherwise end the name and stay in the output. Taking all six characters
    // makes "ab$$_null:cd" come out as "abcd".
    if (head.startsWith(QLatin1String("_NULL:")))
        return 6;
    // Arguments of these words may hold spaces, commas and operators that would end a plain name,
    // so their extent is found by matching brackets. An unclosed bracket takes all the remaining
    // text: "_EVAL[1" has length 7.
    static const char* const bracketWords[] = {"_RSS[", "_EVAL[", "_JUMPIF[", "_SETIF[", "_QUITIF[", "_TIMEOUTIF[", "_DATEFMT["};
    for (const char* word : bracketWords) {
        if (head.startsWith(QLatin1String(word))) {
            const int close = FindClosingBracket(rest, false);
            return close < rest.size() ? close + 1 : int(rest.size());
        }
    }
    for (qsizetype i = 0; i < rest.size(); ++i) {
        // A closing bracket belongs to the name, the other terminators stay in the text: "list[2]
        // x" gives 7 and "a+b" gives 1. A terminator in first place gives length 0, an empty name.
        if (IsTerminator(rest.at(i)))
            return int(rest.at(i) == u']' ? i + 1 : i);
    }
    return int(rest.size());
}

// ---- the language ----

VariableLanguage::VariableLanguage(std::unique_ptr<LanguageEnvironment> env)
    : environment(env ? std::move(env) : std::make_unique<LanguageEnvironment>())
{
}

VariableLanguage::~VariableLanguage() = default;

// The reference lasts only until the next SetInstance, which destroys the object behind it, so
// callers should fetch it afresh rather than keep it.
VariableLanguage& VariableLanguage::Instance()
{
    auto& slot = InstanceSlot();
    if (!slot)
        slot = std::make_unique<VariableLanguage>();
    return *slot;
}

// Passing null empties the slot, and the next Instance() call then builds a plain
// VariableLanguage.
void VariableLanguage::SetInstance(std::unique_ptr<VariableLanguage> language)
{
    InstanceSlot() = std::move(language);
}

// Runs fn and turns a fault into the result type's empty value: an empty text, or false for an
// assignment. Other exceptions, such as one thrown by a jump handler, pass through to the caller.
template <typename Fn>
auto VariableLanguage::Guarded(Fn&& fn, QString* error) -> decltype(fn())
{
    // Inside an expansion a fault must travel on to the outermost call, which ends as a whole.
    if (nesting > 0)
        return fn();
    // Clearing first means LastError() speaks of the latest outermost call only. The caller's
    // error string is written on a fault alone, so a reused one keeps its old text after a
    // success.
    lastError.clear();
    try {
        return fn();
    } catch (const LanguageFault& fault) {
        lastError = fault.message;
        if (error)
            *error = fault.message;
        return {};
    }
}

QString VariableLanguage::SubstituteVariables(const QString& text, QString* error)
{
    return Guarded([&] { return Substitute(text); }, error);
}

QString VariableLanguage::EvaluateExpressionText(const QString& formula, QString* error)
{
    return Guarded([&] { return Evaluate(formula); }, error);
}

QString VariableLanguage::Substitute(const QString& text)
{
    // Only the outermost expansion starts the flag afresh: an expansion nested in a directive or an
    // assignment must not forget that the outer text already used the clock.
    if (nesting == 0)
        TimeDependent = false;
    // The guard must come after the test above, since it raises the count that the test reads.
    NestingGuard guard(nesting);
    QString output;
    QString rest = text;
    for (;;) {
        const qsizetype at = rest.indexOf(QLatin1String("$$"));
        if (at < 0)
            return output + rest;
        // Finished text and resolved values go to output, and only rest is searched again. A value
        // that itself contains "$$a" is therefore inserted as it stands and cannot start an
        // endless expansion.
        output += rest.left(at);
        rest.remove(0, at + 2);
        const int length = VariableTokenLength(rest);
        output += ResolveVariable(rest.left(length));
        rest.remove(0, length);
    }
}

QString VariableLanguage::ResolveVariable(const QString& body)
{
    // The leading underscore is reserved for system names, which is why LoadVariableLines refuses
    // to store such names: a user variable called "_x" could not be read through a token.
    if (body.startsWith(u'_'))
        return ResolveBuiltInVariable(body);
    return UserVariables.GetValue(body);
}

QString VariableLanguage::ResolveBuiltInVariable(const QString& body)
{
    // The whole body is lowered, arguments included. Page ids, values to store and date patterns
    // thus lose their capitals: "$$_setif[$$greeting,Hello,1]" stores "hello".
    const QString name = LowerAscii(body);
    const LanguageEnvironment& env = *environment;
    auto clock = [&](const char* pattern) {
        // Clock values go out of date, so every branch that reads the current time or tick count
        // has to set this flag, or the caller would not know to expand the text again.
        TimeDependent = true;
        return FormatDateTimePattern(QLatin1String(pattern), env.Now(), env.Locale());
    };

    if (name == u"_ipaddress")
        return env.LocalIPAddress();
    if (name == u"_macaddress")
        return env.MacAddress();
    if (name == u"_tick") {
        TimeDependent = true;
        return QString::number(env.TickCount());
    }
    if (name == u"_time") {
        TimeDependent = true;
        return LongTimeText(env.Now().time(), env.Locale());
    }
    if (name == u"_date") {
        TimeDependent = true;
        return ShortDateText(env.Now().date(), env.Locale());
    }
    if (name == u"_now") {
        TimeDependent = true;
        return DateTimeText(env.Now(), env.Locale());
    }
    if (name == u"_hour24")
        return clock("hh");
    // The "ampm" in the pattern switches "hh" to the 12-hour clock. At 14:07 the pattern gives "02
    // PM", of which the first two characters are kept.
    if (name == u"_hour12")
        return clock("hh ampm").left(2);
    if (name == u"_min")
        return clock("nn");
    if (name == u"_sec")
        return clock("ss");
    if (name == u"_null:")
        return QString();
    if (name == u"_dow")
        return clock("dddd");
    if (name == u"_ampm")
        return clock("ampm");
    if (name == u"_day")
        return clock("dd");
    if (name == u"_month")
        return clock("mm");
    if (name == u"_monthname")
        return clock("mmmm");
    if (name == u"_year")
        return clock("yyyy");

    // prefix is the length of the directive word with its "[", so the search begins inside an open
    // bracket. For "_eval[2*(3+4)]" and 6 the argument is "2*(3+4)"; without a closing bracket it
    // is all that follows.
    auto argumentAfter = [&](qsizetype prefix) {
        const QString rest = name.mid(prefix);
        return rest.left(FindClosingBracket(rest, true));
    };
    if (name.startsWith(QLatin1String("_rss[")))
        return ResolveRssField(argumentAfter(5));
    if (name.startsWith(QLatin1String("_eval[")))
        return Evaluate(argumentAfter(6));
    if (name.startsWith(QLatin1String("_datefmt["))) {
        TimeDependent = true;
        return FormatDateTimePattern(argumentAfter(9), env.Now(), env.Locale());
    }
    if (name.startsWith(QLatin1String("_jumpif["))) {
        // Only the first comma separates, so later commas belong to the condition. With no comma
        // at all the whole argument is the condition and the page id is empty.
        const QString argument = argumentAfter(8);
        const bool hasComma = argument.contains(u',');
        const QString pageId = hasComma ? TextBefore(argument, u',') : QString();
        const QString value = RunCondition(hasComma ? TextAfter(argument, u',') : argument);
        const auto truth = ReadInt32(value);
        // The handler runs in the middle of the expansion. If a later token of the same text
        // faults, the result is empty but the jump has already been asked for.
        if (truth && *truth != 0 && JumpHandler)
            JumpHandler(pageId);
        return value;
    }
    const bool quit = name.startsWith(QLatin1String("_quitif["));
    if (quit || name.startsWith(QLatin1String("_timeoutif["))) {
        // 8 and 11 are the lengths of "_quitif[" and "_timeoutif[". Both directives share one
        // handler, which receives true for a timeout and false for a quit.
        const QString value = RunCondition(argumentAfter(quit ? 8 : 11));
        const auto truth = ReadInt32(value);
        if (truth && *truth != 0 && QuitHandler)
            QuitHandler(!quit);
        return value;
    }
    if (name.startsWith(QLatin1String("_setif["))) {
        const QString argument = argumentAfter(7);
        const QString first = TextBefore(argument, u',');
        if (!first.startsWith(QLatin1String("$$")))
            return QString();
        const QString afterFirst = TextAfter(argument, u',');
        const QString value = TextBefore(afterFirst, u',');
        // A missing value or third part leaves before the condition is evaluated. The value ends
        // at the second comma, so it cannot hold a comma itself, while the expression may.
        if (value.isEmpty() || !afterFirst.contains(u','))
            return QString();
        const QString expansion = Evaluate(TextAfter(afterFirst, u','));
        const auto truth = ReadInt32(expansion);
        // The call is virtual, so a host's override sees these assignments too. The value is still
        // unexpanded here and is expanded as it is stored, which lets "$$name" copy another
        // variable.
        if (truth && *truth != 0)
            SetUserVariable(first.mid(2), value, "setIF");
        return expansion;
    }

    if (const auto value = HostVariable(name))
        return *value;
    // An unknown system name is echoed in lower case without its "$$": "$$_Foo" becomes "_foo".
    return name;
}

std::optional<QString> VariableLanguage::HostVariable(const QString& name)
{
    if (name == u"_screenwidth" || name == u"_screenheight") {
        // An empty QSize() measures -1 by -1, so without a screen both variables read "-1".
        const QSize size = environment->PrimaryScreenSize();
        return QString::number(name == u"_screenwidth" ? size.width() : size.height());
    }
    if (name == u"_volumeleft" || name == u"_volumeright")
        return QStringLiteral("75");
    if (name == u"_channelscript")
        return ChannelScript;
    if (name == u"_pageid")
        return CurrentPageId;
    if (name == u"_pagename")
        return CurrentPageName;
    if (name == u"_playername") {
        const QString kiosk = environment->KioskName();
        return kiosk.isEmpty() ? QStringLiteral("<Player Name>") : kiosk;
    }
    static const QList<std::pair<const char16_t*, const char16_t*>> placeholders = {
        {u"_sequencenumber", u"<Sequence Number>"}, {u"_playerdesc", u"<Player Description>"},
        {u"_monitorno", u"<Monitor>"},              {u"_machineid", u"<MachineID>"},
        {u"_errorhappened", u"<ErrorHappened>"},    {u"_lasterror", u"<Last Error Message>"},
        {u"_projectid", u"<Project GUID>"},         {u"_projectname", u"<Project Name>"},
        {u"_projectmedia", u"<Media Path>"},        {u"_projectscripts", u"<Scripts Path>"},
        {u"_projecthelpers", u"<Helpers Path>"},
    };
    for (const auto& [key, value] : placeholders)
        if (name == QStringView(key))
            return QString::fromUtf16(value);
    // No value is different from an empty one: an empty page id is still an answer, while nullopt
    // makes the caller echo the name.
    return std::nullopt;
}

QString VariableLanguage::Evaluate(const QString& formula)
{
    QString text = formula;
    // A formula holding a nested "$$_eval[" is left as written: expanding it would evaluate twice.
    if (text.contains(QLatin1String("$$")) && !UpperAscii(text).contains(QLatin1String("$_EVAL[")))
        text = Substitute(text);
    TXAEvalEngine engine;
    const QString point = environment->Locale().decimalPoint();
    // The engine takes the separator as a single char, so only a one-character ASCII decimal point
    // is passed on; otherwise the engine keeps its own. With a German locale 1 / 2 + 1 gives
    // "1,5".
    if (point.size() == 1 && point.at(0).unicode() < 128)
        engine.SetDecimalSeparator(char(point.at(0).unicode()));
    engine.SetExpression(text.toUtf8());
    // Both conditions are needed for a fault. When Evaluate() returns false without Failed(),
    // whatever Result() holds is still used.
    if (!engine.Evaluate() && engine.Failed())
        throw LanguageFault{engine.LastError()};
    return QString::fromUtf8(engine.Result());
}

QString VariableLanguage::RunCondition(const QString& expression)
{
    return TrimControl(Evaluate(expression));
}

QString VariableLanguage::ResolveRssField(const QString& arguments)
{
    // Both providers must be set, even for a field that uses only one of them.
    if (!arguments.contains(u',') || !RssTextProvider || !RssDateProvider)
        return QString();
    try {
        // The split comes before any expansion, so an argument token that contains a comma is cut
        // apart, and a comma inside an expanded value does no harm.
        const QStringList parts = arguments.split(u',');
        const auto feed = ReadInt32(SubstituteRssArgument(parts.at(0)));
        const auto story = ReadInt32(SubstituteRssArgument(parts.value(1)).trimmed());
        if (!feed || !story)
            return QString();
        // The field name is matched without trimming, so a space after the comma makes it unknown
        // and the result empty.
        const QString field = UpperAscii(parts.value(2));
        // The date pattern is everything after the third comma.
        const QString pattern = parts.size() > 3 ? parts.mid(3).join(u',') : QString();
        // The position in this list is the kind number given to RssTextProvider, so the order must
        // not change: "MEDIAFILE" is 2.
        static const QStringList kinds = {"TITLE", "STORY", "MEDIAFILE", "MEDIADESC", "URL"};
        const int kind = int(kinds.indexOf(field));
        QString expansion;
        if (kind >= 0) {
            RssTextProvider(*feed, *story, expansion, kind);
        } else if (field == u"PUBDATE") {
            // A story's date is fixed, so unlike the clock variables this leaves TimeDependent
            // alone.
            const QDateTime when = RssDateProvider(*feed, *story);
            expansion = pattern.isEmpty() ? DateTimeText(when, environment->Locale())
                                          : FormatDateTimePattern(pattern, when, environment->Locale());
        }
        return expansion;
    } catch (...) {
        // Whatever fails while reading a story (a provider's error, a fault in an argument's
        // expression) leaves the field empty.
        return QString();
    }
}

QString VariableLanguage::SubstituteRssArgument(const QString& argument)
{
    // An argument that starts another RSS lookup is returned unexpanded. It then fails to read as
    // a number, and the field stays empty.
    if (!argument.contains(QLatin1String("$$")) || UpperAscii(argument).contains(QLatin1String("$_RSS[")))
        return argument;
    return Substitute(argument);
}

bool VariableLanguage::SetUserVariable(const QString& name, const QString& value, const QByteArray& sourceTag)
{
    return Guarded([&] { return StoreUserVariable(name, value); }, nullptr);
}

bool VariableLanguage::StoreUserVariable(const QString& name, const QString& value)
{
    if (name.isEmpty())
        return false;
    // The expansion finishes before SetValue is entered, so a fault leaves the old value and both
    // flags untouched.
    UserVariables.SetValue(name, Substitute(value));
    VariablesChanged = true;
    VariablesChangedForDebug = true;
    return true;
}

bool VariableLanguage::LoadVariablesIni()
{
    QString folder = environment->ProgramFolder();
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    platform::IniFile ini(folder + QStringLiteral("variables.ini"));
    // The order matters: a "dynamic" value replaces a "static" one of the same name and may refer
    // to the static variables loaded before it.
    LoadVariableLines(ini.ReadSectionValues(QStringLiteral("static")));
    LoadVariableLines(ini.ReadSectionValues(QStringLiteral("dynamic")));
    return true;
}

void VariableLanguage::LoadVariableLines(const QStringList& lines)
{
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1String("$$")))
            continue;
        const QString rest = line.mid(2);
        if (rest.startsWith(u'_'))
            continue;  // system names cannot be set from a file
        const qsizetype eq = rest.indexOf(u'=');
        // Drops lines with no "=" and lines with an empty name. The first "=" divides, so
        // "$$a=b=c" stores "b=c" under "a", and spaces around it are kept.
        if (eq <= 0)
            continue;
        // A line whose value faults is left out; the lines after it still load.
        Guarded(
            [&] {
                // Values are expanded in file order and see the names stored by earlier lines.
                // Writing to the table directly leaves the changed flags unset, since loading is
                // not a change to report.
                UserVariables.SetValue(rest.left(eq), Substitute(rest.mid(eq + 1)));
                return true;
            },
            nullptr);
    }
}

// ---- the program-wide language ----

QString SubstituteVariables(const QString& text, QString* error)
{
    return VariableLanguage::Instance().SubstituteVariables(text, error);
}

QString EvaluateExpressionText(const QString& formula, QString* error)
{
    return VariableLanguage::Instance().EvaluateExpressionText(formula, error);
}

bool SetUserVariable(const QString& name, const QString& value, const QByteArray& sourceTag)
{
    // Goes through the installed instance, so a host's override of SetUserVariable also handles
    // these calls.
    return VariableLanguage::Instance().SetUserVariable(name, value, sourceTag);
}

bool LoadVariablesIni()
{
    return VariableLanguage::Instance().LoadVariablesIni();
}

}  // namespace lang
