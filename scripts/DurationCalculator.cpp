#include "scripts/DurationCalculator.h"

#include "platform/settings/IniFile.h"
#include "platform/files/Paths.h"
#include "scripts/VorlaneScriptEngine.h"
#include "text/DatetimeCalc.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

const QString TProjectDurationManager::kEditedSection =
    QStringLiteral("___________internal_____playlength__________calc_________");

namespace {

bool IniBool(const QString& value, bool def)
{
    bool ok = false;
    const int v = value.trimmed().toInt(&ok);
    return ok ? v != 0 : def;
}

int32_t IniInt(const QString& value, int32_t def)
{
    bool ok = false;
    const int v = value.trimmed().toInt(&ok);
    return ok ? v : def;
}

// The length of one page under the top script's settings; sets open when it is open-ended.
int64_t PageLength(const tPageTimes& page, bool firstFiniteMode, int32_t firstFinite, bool maxLengthMode,
                   int32_t maxPageTime, bool& open)
{
    int64_t length;
    bool stepOpen = false;
    if (page.Duration == 0) {
        length = page.RunTime;
    } else if (page.Duration > 0) {
        length = page.Duration;
    } else if (firstFiniteMode) {
        length = page.RunTime;
        stepOpen = true;
    } else {
        length = firstFinite;
    }
    if (maxLengthMode && maxPageTime < length) {
        length = maxPageTime;
        stepOpen = false;
    }
    if (stepOpen || length <= 0)
        open = true;
    return length;
}

}  // namespace

QString TProjectDurationManager::Section::Get(const QString& key, const QString& def) const
{
    const auto it = Index.constFind(key.toLower());
    return it == Index.constEnd() ? def : Values[*it];
}

void TProjectDurationManager::Section::Set(const QString& key, const QString& value)
{
    const QString folded = key.toLower();
    const auto it = Index.constFind(folded);
    if (it != Index.constEnd()) {
        Values[*it] = value;
        return;
    }
    Index.insert(folded, int(Keys.size()));
    Keys << key;
    Values << value;
}

TProjectDurationManager::TProjectDurationManager(const QString& scriptsFolder, const tPageLookup* pages)
    : scriptsFolder_(platform::IncludeTrailingSlash(QString(scriptsFolder).replace(u'\\', u'/'))), pages_(pages)
{
    CacheFileName = scriptsFolder_ + QStringLiteral("_scriptcachedata.dat");
    QDir().mkpath(scriptsFolder_);
    {
        const platform::IniFile ini(CacheFileName);
        for (const QString& name : ini.ReadSections()) {
            Section s;
            s.Name = name;
            for (const QString& pair : ini.ReadSectionValues(name)) {
                const qsizetype eq = pair.indexOf(u'=');
                s.Set(eq < 0 ? pair : pair.left(eq), eq < 0 ? QString() : pair.mid(eq + 1));
            }
            cache_.push_back(std::move(s));
        }
    }
    // Only sections whose script file still exists unchanged are trusted.
    std::vector<Section> kept;
    for (Section& s : cache_) {
        const QString file = ScriptFile(s.Name);
        if (!file.isEmpty() && QFileInfo::exists(file) && s.Get(QStringLiteral("stamp")).toUInt() == StampOf(s.Name))
            kept.push_back(std::move(s));
    }
    cache_ = std::move(kept);
    Flush();
}

TProjectDurationManager::~TProjectDurationManager()
{
    Flush();
}

bool TProjectDurationManager::Flush()
{
    QByteArray text;
    for (const Section& s : cache_) {
        text += '[' + s.Name.toUtf8() + "]\r\n";
        for (qsizetype i = 0; i < s.Keys.size(); ++i)
            text += s.Keys[i].toUtf8() + '=' + s.Values[i].toUtf8() + "\r\n";
        text += "\r\n";
    }
    QSaveFile f(CacheFileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text);
    return f.commit();
}

TProjectDurationManager::Section* TProjectDurationManager::FindSection(const QString& name)
{
    for (Section& s : cache_)
        if (s.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

void TProjectDurationManager::EraseSection(const QString& name)
{
    std::erase_if(cache_, [&](const Section& s) { return s.Name.compare(name, Qt::CaseInsensitive) == 0; });
}

void TProjectDurationManager::ForgetScript(const QString& name)
{
    EraseSection(name);
}

QString TProjectDurationManager::ScriptFile(const QString& name) const
{
    return platform::ResolveUnder(scriptsFolder_, name);
}

uint32_t TProjectDurationManager::StampOf(const QString& name) const
{
    const QString file = ScriptFile(name);
    return file.isEmpty() || !QFileInfo::exists(file) ? 0 : GetFileDosDateTime(file);
}

TProjectDurationManager::Section& TProjectDurationManager::WriteSection(const QString& name, const tVorlaneScript* script,
                                                                         uint32_t stamp)
{
    EraseSection(name);
    Section s;
    s.Name = name;
    s.Set(QStringLiteral("name"), script ? script->Name : QString());
    s.Set(QStringLiteral("stamp"), QString::number(stamp));
    int count = 0;
    if (script) {
        s.Set(QStringLiteral("FirstFiniteMode"), script->InfinitePagesAllowed ? QStringLiteral("1") : QStringLiteral("0"));
        s.Set(QStringLiteral("MaxLengthMode"), script->MaxPageLengthEnabled ? QStringLiteral("1") : QStringLiteral("0"));
        s.Set(QStringLiteral("FirstFinite"), QString::number(script->InfiniteReplacement));
        s.Set(QStringLiteral("MaxPageTime"), QString::number(script->MaxPageLength));
        s.Set(QStringLiteral("Mode"), QString::number(script->Mode));
        s.Set(QStringLiteral("ModeOver"), QString::number(script->Mode == 2 ? script->RandomLinesPerLoop : script->LinesPerLoop));
        for (int i = 0; i < script->Count(); ++i) {
            const TVorlaneScriptLine& line = *script->GetLine(i);
            if (!line.Enabled)
                continue;
            const QString n = QString::number(count);
            if (IsPageLine(line)) {
                const bool jump = line.Action.at(0).toUpper() == u'J';
                s.Set(u'p' + n, QStringLiteral("J") + (jump ? line.Action.mid(1) : QString()));
                s.Set(u't' + n, QString::number(line.OverrideDuration ? line.OverrideSeconds : -1));
            } else if (IsSubScriptLine(line)) {
                QString sub;
                GetSubScriptName(line, sub);
                s.Set(u'p' + n, u'S' + sub);
            } else {
                continue;
            }
            ++count;
        }
    }
    s.Set(QStringLiteral("Count"), QString::number(count));
    cache_.push_back(std::move(s));
    return cache_.back();
}

void TProjectDurationManager::RefreshScript(const QString& name)
{
    const uint32_t stamp = StampOf(name);
    const Section* existing = FindSection(name);
    const uint32_t cached = existing ? existing->Get(QStringLiteral("stamp")).toUInt() : 0;
    if (cached == stamp)
        return;
    tVorlaneScript script;
    const QString file = ScriptFile(name);
    const bool loaded = !file.isEmpty() && script.LoadFromFile(file);
    WriteSection(name, loaded ? &script : nullptr, stamp);
    Flush();
}

QString TProjectDurationManager::GetScriptName(const QString& name)
{
    RefreshScript(name);
    const Section* s = FindSection(name);
    const QString cached = s ? s->Get(QStringLiteral("name")) : QString();
    return cached.isEmpty() ? name : cached;
}

int64_t TProjectDurationManager::SectionLength(const QString& name, const Settings& settings, QStringList& path, bool& open)
{
    const Section* s = FindSection(name);
    if (!s)
        return 0;
    // Copied: refreshing a sub-script may add sections and move this one.
    const Section section = *s;
    const int count = IniInt(section.Get(QStringLiteral("Count")), 0);
    int64_t sum = 0;
    for (int n = 0; n < count; ++n) {
        const QString entry = section.Get(u'p' + QString::number(n));
        if (entry.startsWith(u'J')) {
            const int32_t forced = IniInt(section.Get(u't' + QString::number(n)), -1);
            if (forced >= 0) {
                sum += settings.MaxLengthMode ? std::min(forced, settings.MaxPageTime) : forced;
            } else if (pages_) {
                if (const auto page = pages_->FindPage(entry.mid(1)))
                    sum += PageLength(*page, settings.FirstFiniteMode, settings.FirstFinite, settings.MaxLengthMode,
                                      settings.MaxPageTime, open);
            }
        } else if (entry.startsWith(u'S')) {
            const QString sub = entry.mid(1);
            if (path.contains(sub, Qt::CaseInsensitive))
                continue;  // a loop adds nothing for the repeated script
            RefreshScript(sub);
            path.append(sub);
            sum += SectionLength(sub, settings, path, open);
            path.removeLast();
        }
    }
    const int mode = IniInt(section.Get(QStringLiteral("Mode")), 0);
    const int over = IniInt(section.Get(QStringLiteral("ModeOver")), 1);
    if (mode != 0 && count > 0 && over < count)
        sum = int64_t(std::nearbyint(double(sum) * over / count));
    return sum;
}

int32_t TProjectDurationManager::TopLength(const QString& sectionName, QStringList& path)
{
    const Section* s = FindSection(sectionName);
    Settings settings;
    if (s) {
        settings.MaxLengthMode = IniBool(s->Get(QStringLiteral("MaxLengthMode")), false);
        settings.FirstFiniteMode = IniBool(s->Get(QStringLiteral("FirstFiniteMode")), true);
        settings.FirstFinite = IniInt(s->Get(QStringLiteral("FirstFinite")), 120);
        settings.MaxPageTime = IniInt(s->Get(QStringLiteral("MaxPageTime")), 300);
    }
    bool open = false;
    path.append(sectionName);
    const int64_t sum = SectionLength(sectionName, settings, path, open);
    path.removeLast();
    const int32_t length = int32_t(std::clamp<int64_t>(sum, -INT32_MAX, INT32_MAX));
    return open ? -length : length;
}

int32_t TProjectDurationManager::ScriptLength(const QString& name)
{
    if (!pages_)
        return 0;
    RefreshScript(name);
    QStringList path;
    return TopLength(name, path);
}

int32_t TProjectDurationManager::EditedScriptLength(const tVorlaneScript& script)
{
    if (!pages_)
        return 0;
    WriteSection(kEditedSection, &script, 0);
    QStringList path;
    return TopLength(kEditedSection, path);
}

int32_t TProjectDurationManager::LineLength(const tVorlaneScript& script, const TVorlaneScriptLine& line,
                                            const tPageTimes& page) const
{
    if (!line.Enabled)
        return 0;
    if (line.OverrideDuration)
        return line.OverrideSeconds;
    // The script's own settings; a page of no length is not open-ended here.
    bool open = false;
    const int64_t length = PageLength(page, script.InfinitePagesAllowed, script.InfiniteReplacement,
                                      script.MaxPageLengthEnabled, script.MaxPageLength, open);
    if (length <= 0)
        return int32_t(length);
    return int32_t(open ? -length : length);
}

QString TProjectDurationManager::FormatScriptLength(int32_t seconds)
{
    const int64_t a = std::llabs(int64_t(seconds));
    return QStringLiteral("%1:%2:%3%4")
        .arg(a / 3600, 2, 10, QLatin1Char('0'))
        .arg((a % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(a % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds < 0 ? QLatin1Char('+') : QLatin1Char(' '));
}
