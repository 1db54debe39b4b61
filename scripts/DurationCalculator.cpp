#include "scripts/DurationCalculator.h"
#include "scripts/ScriptFiles.h"

#include "platform/files/Paths.h"
#include "platform/files/SaveFile.h"
#include "platform/settings/IniFile.h"
#include "scripts/VorlaneScriptEngine.h"
#include "text/DatetimeCalc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    ReadCacheFile();
    // Only sections whose script file still exists unchanged are trusted.
    QStringList stale;
    for (const auto& s : cache_) {
        const uint32_t stamp = StampOf(s->Name);
        if (stamp == 0 || s->Get(QStringLiteral("stamp")).toUInt() != stamp)
            stale << s->Name;
    }
    for (const QString& name : stale)
        EraseSection(name);
    if (!QFileInfo::exists(CacheFileName))
        dirty_ = true;
    Flush();
}

TProjectDurationManager::~TProjectDurationManager()
{
    Flush();
}

void TProjectDurationManager::ReadCacheFile()
{
    // Read in one pass: a cache of many scripts, or of one very long one, is read in the time
    // it takes to read the file.
    QFile file(CacheFileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = file.readAll();
    Section* current = nullptr;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            // Section names are encoded script file names; plain names of older files read as
            // they stand.
            const QString name = platform::DecodeIniName(QString::fromUtf8(line.mid(1, line.size() - 2)).trimmed());
            const QString key = name.toCaseFolded();
            current = byName_.value(key);
            if (!current && !name.isEmpty()) {
                cache_.push_back(std::make_unique<Section>());
                current = cache_.back().get();
                current->Name = name;
                byName_.insert(key, current);
            }
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (!current || eq <= 0)
            continue;
        const QString key = QString::fromUtf8(line.left(eq)).trimmed();
        QByteArray value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        if (current->Index.contains(key.toLower()))
            continue;  // the first of a key counts, as a profile reader finds it
        current->Set(key, platform::DecodeIniName(QString::fromUtf8(value)));
    }
}

bool TProjectDurationManager::Flush()
{
    if (!dirty_ && !editedChanged_ && QFileInfo::exists(CacheFileName))
        return true;
    QByteArray text;
    std::vector<std::unique_ptr<Section>> kept;
    kept.reserve(cache_.size());
    for (auto& s : cache_) {
        if (s->Erased)
            continue;
        text += '[' + platform::EncodeIniName(s->Name).toUtf8() + "]\r\n";
        // A line break in a value (a page id, a script's name) would start a key of its own, or,
        // written as a blank, name another page at the next start; blanks or quotes at its ends
        // would be taken off when it is read back.
        for (qsizetype i = 0; i < s->Keys.size(); ++i)
            text += s->Keys[i].toUtf8() + '=' + platform::IniValueTextKeepingLines(s->Values[i]).toUtf8() + "\r\n";
        text += "\r\n";
        kept.push_back(std::move(s));
    }
    cache_ = std::move(kept);
    erased_ = 0;
    // Whole or not at all; a cache that could not be written stays marked for the next write.
    if (!platform::SaveFile(CacheFileName, text))
        return false;
    dirty_ = editedChanged_ = false;
    return true;
}

const TProjectDurationManager::Section* TProjectDurationManager::FindSection(const QString& name) const
{
    return byName_.value(name.toCaseFolded());
}

void TProjectDurationManager::EraseSection(const QString& name)
{
    // The edited script's section changes with every edit: it never makes the cache due for a
    // write of its own.
    if (Section* s = byName_.take(name.toCaseFolded())) {
        s->Erased = true;
        ++erased_;
        (name == kEditedSection ? editedChanged_ : dirty_) = true;
        if (walking_ > 0)
            heldByWalk_.push_back(s);
        else
            Release(*s);
        DropErased();
    }
}

void TProjectDurationManager::Release(Section& section)
{
    section.Keys = {};
    section.Values = {};
    section.Index = {};
}

void TProjectDurationManager::DropErased()
{
    // Kept any longer than a walk that may hold on to them, every edit of a long script would
    // leave a copy of its summary behind. What an erased section holds goes at once; its empty
    // entry once erased ones outnumber the others, so that erasing stays cheap among many scripts.
    if (walking_ > 0)
        return;
    for (Section* s : heldByWalk_)
        Release(*s);
    heldByWalk_.clear();
    if (erased_ > 32 && erased_ * 2 > qsizetype(cache_.size())) {
        std::erase_if(cache_, [](const std::unique_ptr<Section>& s) { return s->Erased; });
        erased_ = 0;
    }
}

void TProjectDurationManager::ForgetScript(const QString& name)
{
    EraseSection(name);
}

QString TProjectDurationManager::ScriptFile(const QString& name) const
{
    return ScriptFileOf(scriptsFolder_, name);
}

uint32_t TProjectDurationManager::StampOf(const QString& name) const
{
    const QString file = ScriptFile(name);
    if (file.isEmpty())
        return 0;
    const QFileInfo info(file);
    return info.exists() ? DateTimeToDosDate(info.lastModified().toUTC()) : 0;
}

TProjectDurationManager::Section& TProjectDurationManager::WriteSection(const QString& name, const tVorlaneScript* script,
                                                                         uint32_t stamp)
{
    EraseSection(name);
    auto s = std::make_unique<Section>();
    s->Name = name;
    s->Set(QStringLiteral("name"), script ? script->Name : QString());
    s->Set(QStringLiteral("stamp"), QString::number(stamp));
    int count = 0;
    if (script) {
        s->Set(QStringLiteral("FirstFiniteMode"), script->InfinitePagesAllowed ? QStringLiteral("1") : QStringLiteral("0"));
        s->Set(QStringLiteral("MaxLengthMode"), script->MaxPageLengthEnabled ? QStringLiteral("1") : QStringLiteral("0"));
        s->Set(QStringLiteral("FirstFinite"), QString::number(script->InfiniteReplacement));
        s->Set(QStringLiteral("MaxPageTime"), QString::number(script->MaxPageLength));
        s->Set(QStringLiteral("Mode"), QString::number(script->Mode));
        s->Set(QStringLiteral("ModeOver"), QString::number(script->Mode == 2 ? script->RandomLinesPerLoop : script->LinesPerLoop));
        for (int i = 0; i < script->Count(); ++i) {
            const TVorlaneScriptLine& line = *script->GetLine(i);
            if (!line.Enabled)
                continue;
            const QString n = QString::number(count);
            if (IsPageLine(line)) {
                const bool jump = line.Action.at(0).toUpper() == u'J';
                s->Set(u'p' + n, QStringLiteral("J") + (jump ? line.Action.mid(1) : QString()));
                s->Set(u't' + n, QString::number(line.OverrideDuration ? line.OverrideSeconds : -1));
            } else if (IsSubScriptLine(line)) {
                QString sub;
                GetSubScriptName(line, sub);
                s->Set(u'p' + n, u'S' + sub);
            } else {
                continue;
            }
            ++count;
        }
    }
    s->Set(QStringLiteral("Count"), QString::number(count));
    Section& added = *s;
    byName_.insert(name.toCaseFolded(), s.get());
    cache_.push_back(std::move(s));
    // The edited script's section changes with every change in the editor; it is written with
    // the next real change rather than rewriting the whole cache each time.
    (name == kEditedSection ? editedChanged_ : dirty_) = true;
    return added;
}

bool TProjectDurationManager::RefreshSection(const QString& name)
{
    const uint32_t stamp = StampOf(name);
    const Section* existing = FindSection(name);
    const uint32_t cached = existing ? existing->Get(QStringLiteral("stamp")).toUInt() : 0;
    if (cached == stamp)
        return false;
    tVorlaneScript script;
    const QString file = ScriptFile(name);
    const bool loaded = !file.isEmpty() && script.LoadFromFile(file);
    WriteSection(name, loaded ? &script : nullptr, stamp);
    return true;
}

void TProjectDurationManager::RefreshScript(const QString& name)
{
    if (RefreshSection(name))
        Flush();
}

int TProjectDurationManager::StaleCount(const QStringList& names) const
{
    int stale = 0;
    for (const QString& name : names) {
        const Section* s = FindSection(name);
        if (!s || s->Get(QStringLiteral("stamp")).toUInt() != StampOf(name))
            ++stale;
    }
    return stale;
}

void TProjectDurationManager::RefreshScripts(const QStringList& names, const std::function<void(int, int)>& progress)
{
    const int total = int(names.size());
    for (int i = 0; i < total; ++i) {
        if (RefreshSection(names[i]) && progress)
            progress(i + 1, total);
    }
    Flush();
}

QString TProjectDurationManager::GetScriptName(const QString& name)
{
    RefreshScript(name);
    return CachedScriptName(name);
}

QString TProjectDurationManager::CachedScriptName(const QString& name) const
{
    const Section* s = FindSection(name);
    const QString cached = s ? s->Get(QStringLiteral("name")) : QString();
    return cached.isEmpty() ? name : cached;
}

int64_t TProjectDurationManager::SectionLength(const QString& name, Walk& walk, bool& open, bool& looped)
{
    const QString key = name.toCaseFolded();
    if (const auto known = walk.known.constFind(key); known != walk.known.constEnd()) {
        open = open || known->second;
        return known->first;
    }
    const Section* s = FindSection(name);
    if (!s)
        return 0;
    // Refreshing a sub-script replaces its section, never this one, and an erased section lives
    // on until the cache is written.
    const Section& section = *s;
    const int count = IniInt(section.Get(QStringLiteral("Count")), 0);
    int64_t sum = 0;
    bool ownOpen = false;
    bool ownLooped = false;
    for (int n = 0; n < count; ++n) {
        const QString entry = section.Get(u'p' + QString::number(n));
        if (entry.startsWith(u'J')) {
            const int32_t forced = IniInt(section.Get(u't' + QString::number(n)), -1);
            if (forced >= 0) {
                sum += walk.settings.MaxLengthMode ? std::min(forced, walk.settings.MaxPageTime) : forced;
            } else if (pages_) {
                if (const auto page = pages_->FindPage(entry.mid(1)))
                    sum += PageLength(*page, walk.settings.FirstFiniteMode, walk.settings.FirstFinite,
                                      walk.settings.MaxLengthMode, walk.settings.MaxPageTime, ownOpen);
            }
        } else if (entry.startsWith(u'S')) {
            const QString sub = entry.mid(1);
            if (walk.onPath.contains(sub.toCaseFolded())) {
                ownLooped = true;  // a loop adds nothing for the repeated script
                continue;
            }
            if (walk.entriesLeft <= 0) {
                if (!walk.cutLogged && Log)
                    Log(QStringLiteral("The play length of \"") + walk.path.value(0) + QStringLiteral("\" adds up more than %1 sub-scripts; the rest are left out.")
                            .arg(MaxEntriesPerLength));
                walk.cutLogged = true;
                ownLooped = true;  // what is left out makes this sum no general answer
                continue;
            }
            --walk.entriesLeft;
            // Each file's date is looked at once in a walk.
            if (!walk.refreshed.contains(sub.toCaseFolded())) {
                walk.refreshed.insert(sub.toCaseFolded());
                RefreshSection(sub);
            }
            walk.path.append(sub);
            walk.onPath.insert(sub.toCaseFolded());
            bool subLooped = false;
            sum += SectionLength(sub, walk, ownOpen, subLooped);
            walk.onPath.remove(sub.toCaseFolded());
            walk.path.removeLast();
            ownLooped = ownLooped || subLooped;
        }
    }
    const int mode = IniInt(section.Get(QStringLiteral("Mode")), 0);
    const int over = IniInt(section.Get(QStringLiteral("ModeOver")), 1);
    if (mode != 0 && count > 0 && over < count)
        sum = int64_t(std::nearbyint(double(sum) * over / count));
    // A sum that no loop cut is the same wherever the script is reached from: it is counted once.
    if (!ownLooped)
        walk.known.insert(key, {sum, ownOpen});
    open = open || ownOpen;
    looped = looped || ownLooped;
    return sum;
}

int32_t TProjectDurationManager::TopLength(const QString& sectionName)
{
    const Section* s = FindSection(sectionName);
    Walk walk;
    if (s) {
        walk.settings.MaxLengthMode = IniBool(s->Get(QStringLiteral("MaxLengthMode")), false);
        walk.settings.FirstFiniteMode = IniBool(s->Get(QStringLiteral("FirstFiniteMode")), true);
        walk.settings.FirstFinite = IniInt(s->Get(QStringLiteral("FirstFinite")), 120);
        walk.settings.MaxPageTime = IniInt(s->Get(QStringLiteral("MaxPageTime")), 300);
    }
    bool open = false;
    bool looped = false;
    walk.path.append(sectionName);
    walk.onPath.insert(sectionName.toCaseFolded());
    ++walking_;
    const int64_t sum = SectionLength(sectionName, walk, open, looped);
    --walking_;
    DropErased();
    if (dirty_)
        Flush();
    const int32_t length = int32_t(std::clamp<int64_t>(sum, -INT32_MAX, INT32_MAX));
    return open ? -length : length;
}

int32_t TProjectDurationManager::ScriptLength(const QString& name)
{
    if (!pages_)
        return 0;
    RefreshSection(name);
    return TopLength(name);
}

int32_t TProjectDurationManager::EditedScriptLength(const tVorlaneScript& script)
{
    if (!pages_)
        return 0;
    WriteSection(kEditedSection, &script, 0);
    return TopLength(kEditedSection);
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
