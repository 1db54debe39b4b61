/*
 * Turns a script and the scripts it names into one flat list of lines, and hands out the next page
 * to play from that list. Load reads the files into a tree of scripts, giving automatic and
 * per-loop lines child playlists of their own, and Rebuild then walks the tree into Lines.
 * NextPage steps through Lines, skips what may not play now, asks children where needed and loads
 * pages through the environment. Lines holds plain pointers into the tree, so it is cleared before
 * the tree is replaced. Remembered positions sit in one shared list, reached by slot number.
 */
#include "player/FlatternedScript.h"

#include "player/AppSettings.h"
#include "player/PlayerLog.h"
#include "player/PlayerVariables.h"

#include "core/model/base/TextConversions.h"
#include "core/net/sqlObjects.h"
#include "scripts/ScriptFiles.h"

#include <QFileInfo>

#include <algorithm>
#include <unordered_map>

namespace {

struct RememberedPosition {
    QString key;
    int32_t position = 0;
};

std::vector<RememberedPosition>& Positions()
{
    static std::vector<RememberedPosition> positions;
    return positions;
}

// Expand compares a script's name with this text as one of the tests before it sets
// AutoPlaylistSeconds, so a changed letter here stops the match.
const QString kAutoPlaylistName = QStringLiteral("Trennick Automatically Generated Playlist");

// An automatic line of the given kind with no text, no targets and all values 0.
QString PlainAutoAction(int kind)
{
    tAutoLineSettings settings;
    settings.Kind = uint8_t(kind);
    settings.Values.fill(0);
    TVorlaneScriptLine line;
    EncodeAutoLineSettings(line, settings);
    return line.Action;
}

// The settings are looked up at each call that needs them, not kept, because the one hooks object
// lasts for the whole run. Without settings, logging and counting do nothing and a play count
// reads 0.
class PlayerScriptHooks : public tScriptLineHooks {
public:
    void DebugLog(int code, const QString& text) override
    {
        if (tAppSettings* settings = AppSettings())
            settings->LogDebug(code, text);
    }
    int32_t PlayCount(const QString& lineId) override
    {
        tAppSettings* settings = AppSettings();
        return settings ? settings->ReadPlayCount(lineId) : 0;
    }
    void IncrementPlayCount(const QString& lineId) override
    {
        if (tAppSettings* settings = AppSettings())
            settings->IncrementPlayCount(lineId);
    }
    QString ExpandVariables(const QString& text) override { return PlayerVariables().SubstituteVariables(text); }
};

}  // namespace

// ---- the environment's defaults: the player's own objects ----

tScriptPage::~tScriptPage() = default;
tFlatScriptEnvironment::~tFlatScriptEnvironment() = default;

// Finds no page by itself; an environment that is to show pages has to override this.
std::unique_ptr<tScriptPage> tFlatScriptEnvironment::LoadPage(const QString&)
{
    return nullptr;
}

void tFlatScriptEnvironment::Log(int code, const QString& text)
{
    if (tAppSettings* settings = AppSettings())
        settings->Log(code, text);
}

void tFlatScriptEnvironment::ToolboxLine(const QString&) {}

QString tFlatScriptEnvironment::ExpandVariables(const QString& text)
{
    return PlayerVariables().SubstituteVariables(text);
}

void tFlatScriptEnvironment::SetVariable(const QString& name, const QString& value)
{
    PlayerVariables().SetUserVariable(name, value, "Script");
}

// Plays count when there are no settings at all, and otherwise only while neither preview mode is
// on, so previews do not use up a line's permitted runs.
bool tFlatScriptEnvironment::CountPlays()
{
    const tAppSettings* settings = AppSettings();
    return !settings || (!settings->ScriptPreviewMode && !settings->ProjectPreviewMode);
}

// The random half keeps playlists seeded within the same millisecond from getting the same order.
quint64 tFlatScriptEnvironment::RandomSeed()
{
    return quint64(QDateTime::currentMSecsSinceEpoch()) ^ quint64(QRandomGenerator::system()->generate64());
}

// Answers true once for each key in the life of this environment. Playlists on the shared default
// environment therefore also share what has been reported.
bool tFlatScriptEnvironment::FirstReport(const QString& key)
{
    if (reported_.contains(key))
        return false;
    reported_.insert(key);
    return true;
}

// ReadTargetRows reads the fields by index, so the column order here is part of the contract: bar
// is field 0 and demo1 to demo8 are fields 1 to 8.
QString TargetQuery(int projectId)
{
    return QStringLiteral("select bar,demo1,demo2,demo3,demo4,demo5,demo6,demo7,demo8 from products where project=")
           + QString::number(projectId);
}

// A missing session or a failed query gives an empty list, which callers cannot tell from a
// project without pages.
QList<tTargetRow> ReadTargetRows(tSQLSession* session, int projectId)
{
    QList<tTargetRow> rows;
    if (!session)
        return rows;
    const std::unique_ptr<tSQLResults> result = session->Query(TargetQuery(projectId));
    if (!result || result->Error() != 0)
        return rows;
    for (qint64 r = 0; r < result->RowCount(); ++r) {
        result->SetRow(r);
        tTargetRow row;
        row.PageID = result->FieldByIndex(0);
        for (int n = 0; n < 8; ++n)
            row.Demo[size_t(n)] = result->FieldByIndex(n + 1);
        rows << row;
    }
    return rows;
}

// ---- remembered positions ----

void ClearScriptPositions()
{
    Positions().clear();
}

bool LoadProjectScript(tFlatternedScript& script, const QString& fileName)
{
    // This has to come before the load, because loading hands out slot numbers. Clearing
    // afterwards would leave the new lines with slots that no longer exist.
    ClearScriptPositions();
    return script.Load(fileName, QString(), true);
}

// Finds or makes the slot for a key, ignoring case; a new slot starts at position 0. Slots are
// only ever appended, so a number stays good until ClearScriptPositions.
int ScriptPositionSlot(const QString& key)
{
    auto& positions = Positions();
    for (size_t i = 0; i < positions.size(); ++i)
        if (positions[i].key.compare(key, Qt::CaseInsensitive) == 0)
            return int(i);
    positions.push_back({key, 0});
    return int(positions.size() - 1);
}

// A slot out of range, such as the -1 of a line that remembers nothing, reads as 0, and setting it
// does nothing.
int32_t ScriptPositionAt(int slot)
{
    return slot >= 0 && slot < ScriptPositionCount() ? Positions()[size_t(slot)].position : 0;
}

void SetScriptPositionAt(int slot, int32_t position)
{
    if (slot >= 0 && slot < ScriptPositionCount())
        Positions()[size_t(slot)].position = position;
}

int ScriptPositionCount()
{
    return int(Positions().size());
}

void InstallPlayerScriptHooks()
{
    // Static because only its address is handed over, so the object has to last beyond this call.
    static PlayerScriptHooks hooks;
    SetScriptLineHooks(&hooks);
}

// ---- the flattened script ----

tFlatternedScript::tFlatternedScript(const QString& scriptsFolder, tFlatScriptEnvironment* env)
    : Script(std::make_unique<tVorlaneScript>()), ScriptsFolder(scriptsFolder), environment(env)
{
    if (!ScriptsFolder.isEmpty() && !ScriptsFolder.endsWith(u'\\') && !ScriptsFolder.endsWith(u'/'))
        ScriptsFolder += u'\\';
    random.seed(Env().RandomSeed());
}

tFlatternedScript::~tFlatternedScript() = default;

// Falls back to one default environment shared by the playlists that were given none.
tFlatScriptEnvironment& tFlatternedScript::Env() const
{
    static tFlatScriptEnvironment playerEnvironment;
    return environment ? *environment : playerEnvironment;
}

std::unique_ptr<tFlatternedScript> tFlatternedScript::MakeChild() const
{
    return std::make_unique<tFlatternedScript>(ScriptsFolder, environment);
}

QString tFlatternedScript::ScriptPath(const QString& name) const
{
    // Script names come from script files: they may only name a file of the scripts folder.
    return ScriptFileOf(ScriptsFolder, name);
}

// What one load shares with the child playlists it makes: every script file is read once, however
// many lines name it, and what the load may build is bounded, so that scripts naming each other
// many times over cannot fill the player's memory.
struct tFlatternedScript::tReading {
    // By file; null when the file could not be read.
    std::unordered_map<QString, std::unique_ptr<tVorlaneScript>> files;
    // Counts down over the whole load, children included, and never goes back up.
    qint64 linesLeft = MaxScriptLines;
    bool overLogged = false;
};

// Replaces the tree and then flattens it. With asWrapper the script becomes a single locked line
// naming the file, which is filled in like any other sub-script line. A file that cannot be read
// directly makes the load fail with Lines left empty.
bool tFlatternedScript::Load(const QString& fileName, const QString& callerFile, bool asWrapper)
{
    Lines.clear();
    Script = std::make_unique<tVorlaneScript>();
    IncludeStack.clear();
    includeKeys_.clear();
    // The caller counts as already open, so a line that names it again is refused as recursion.
    if (!callerFile.isEmpty())
        PushInclude(callerFile);
    tReading own;
    // Only the outermost load owns the shared reading state. It lives on this stack frame, so the
    // pointer has to be cleared before returning.
    const bool top = !reading_;
    if (top)
        reading_ = &own;
    bool ok = true;
    if (asWrapper) {
        auto line = std::make_unique<TVorlaneScriptLine>();
        line->Enabled = true;
        line->Locked = true;
        // Only the last part of the path is kept, since ReadSubScriptLine looks the name up in the
        // scripts folder. Backslashes are turned first because QFileInfo does not split at them on
        // every platform.
        line->SetSubScript(QFileInfo(QString(fileName).replace(u'\\', u'/')).fileName());
        Script->AddLine(std::move(line));
        ok = ReadScript(*Script, fileName, true);
    } else {
        ok = ReadScript(*Script, fileName, false);
    }
    if (top)
        reading_ = nullptr;
    if (!ok)
        return false;
    Rebuild();
    return true;
}

// The stack and the key set change together: the stack gives depth and order, the set a quick test
// for recursion.
void tFlatternedScript::PushInclude(const QString& fileName)
{
    IncludeStack << fileName;
    includeKeys_.insert(ScriptFileKey(fileName));
}

void tFlatternedScript::PopInclude()
{
    if (!IncludeStack.isEmpty())
        includeKeys_.remove(ScriptFileKey(IncludeStack.takeLast()));
}

// Shares the parent's reading state besides its path, so the child draws on the same file cache
// and line allowance. EndInherited must follow once the child is read.
void tFlatternedScript::InheritPath(const tFlatternedScript& parent)
{
    IncludeStack = parent.IncludeStack;
    includeKeys_ = parent.includeKeys_;
    reading_ = parent.reading_;
}

// The reading state belongs to a running Load, and a child outlives that call, so keeping the
// pointer would leave it dangling.
void tFlatternedScript::EndInherited()
{
    IncludeStack.clear();
    includeKeys_.clear();
    reading_ = nullptr;
}

// Grants as many lines as the allowance still holds. With 10 left and 25 wanted it grants 10,
// leaves 0 and logs once; later requests get 0 without another message. Outside a load there is no
// bound.
qint64 tFlatternedScript::TakeLines(qint64 wanted, const QString& fileName)
{
    if (!reading_)
        return wanted;
    const qint64 granted = std::min(wanted, reading_->linesLeft);
    reading_->linesLeft -= granted;
    if (granted < wanted && !reading_->overLogged) {
        reading_->overLogged = true;
        Env().Log(893, QStringLiteral("Script too large: with \"") + fileName
                           + QStringLiteral("\" it comes to more than %1 lines in all. The lines past that are ignored!")
                                 .arg(MaxScriptLines));
    }
    return granted;
}

// Decides whether a file may be read here and, if so, returns its cached script, which stays owned
// by the reading state. Recursion and excess depth give Skipped, which ReadScript treats as an
// empty script and not as an error.
tFlatternedScript::tAdmission tFlatternedScript::Admit(const QString& fileName, const tVorlaneScript*& file)
{
    file = nullptr;
    if (fileName.isEmpty())
        return tAdmission::Failed;
    const QString key = ScriptFileKey(fileName);
    if (includeKeys_.contains(key)) {
        Env().Log(893, QStringLiteral("Attempted script recursion in \"") + fileName + QStringLiteral("\". Line ignored!"));
        return tAdmission::Skipped;
    }
    if (IncludeStack.size() >= MaxScriptDepth) {
        Env().Log(893, QStringLiteral("Scripts nested more than %1 deep at \"").arg(MaxScriptDepth) + fileName
                           + QStringLiteral("\". Line ignored!"));
        return tAdmission::Skipped;
    }
    if (!reading_)
        return tAdmission::Failed;
    auto it = reading_->files.find(key);
    if (it == reading_->files.end()) {
        auto script = std::make_unique<tVorlaneScript>();
        // No more lines are read than the load may still build, and one more, so that going
        // past the bound is seen and told; the rest of a file of any size is stepped over.
        const int wanted = int(std::min<qint64>(reading_->linesLeft + 1, INT32_MAX));
        const bool loaded = script->LoadFromFile(fileName, wanted);
        if (!script->LastError.isEmpty())
            ReportUnreadable(fileName, script->LastError);
        if (!loaded)
            script.reset();
        // Failures are cached as null too, so a bad file is tried once per load. A copy cut short
        // by the allowance is still long enough later, because linesLeft only falls.
        it = reading_->files.emplace(key, std::move(script)).first;
    }
    file = it->second.get();
    return file ? tAdmission::Read : tAdmission::Failed;
}

void tFlatternedScript::ReportUnreadable(const QString& fileName, const QString& why)
{
    const QFileInfo info(fileName);
    // Told once for each state of the file, however often the script is loaded again.
    const QString key = ScriptFileKey(fileName) + u'|' + QString::number(info.size()) + u'|'
                        + QString::number(info.lastModified().toMSecsSinceEpoch()) + u'|' + why;
    if (Env().FirstReport(key))
        Env().Log(970, QStringLiteral("Script \"") + fileName + QStringLiteral("\" could not be read whole: ") + why);
}

// In place, the script's existing lines are kept and only their sub-scripts and automatic sources
// are filled in, which always succeeds. Otherwise the script is emptied and refilled from the
// file.
bool tFlatternedScript::ReadScript(tVorlaneScript& script, const QString& fileName, bool inPlace)
{
    if (inPlace) {
        ReadLines(script, fileName);
        return true;
    }
    script.Clear();
    const tVorlaneScript* file = nullptr;
    switch (Admit(fileName, file)) {
    case tAdmission::Failed:
        return false;
    case tAdmission::Skipped:
        return true;
    case tAdmission::Read:
        break;
    }
    Expand(script, *file, fileName);
    return true;
}

// Copies the granted lines out of the cached file and fills them in. The copy matters because each
// use of a file gets its own sub-scripts and sources, while the cached script stays as read.
void tFlatternedScript::Expand(tVorlaneScript& script, const tVorlaneScript& file, const QString& fileName)
{
    const qint64 granted = TakeLines(file.Count(), fileName);
    if (granted == 0 && file.Count() > 0)
        return;
    script.Assign(file, int(granted));
    // The file is on the include path only while its own lines are read. Two lines next to each
    // other may therefore name the same script, but a script may not reach itself.
    PushInclude(fileName);
    if (!script.InfinitePagesAllowed && script.InfiniteReplacement > 4 && !script.MaxPageLengthEnabled
        && script.Notes.isEmpty() && script.Name == kAutoPlaylistName)
        AutoPlaylistSeconds = script.InfiniteReplacement;
    ReadLines(script, fileName);
    PopInclude();
}

void tFlatternedScript::ReadLines(tVorlaneScript& script, const QString& fileName)
{
    for (int i = 0; i < script.Count(); ++i) {
        TVorlaneScriptLine* line = script.GetLine(i);
        if (IsSubScriptLine(*line))
            ReadSubScriptLine(script, *line, fileName);
        else if (IsAutoLine(*line))
            ReadAutoLine(*line, fileName);
    }
}

void tFlatternedScript::ReadSubScriptLine(tVorlaneScript& holder, TVorlaneScriptLine& line, const QString& fileName)
{
    // Dropped first, so that a refused, unreadable or empty file leaves the line without a
    // sub-script. Walk then lists the line itself.
    line.SubScript.reset();
    QString name;
    GetSubScriptName(line, name);
    const QString path = ScriptPath(name);
    const tVorlaneScript* file = nullptr;
    if (Admit(path, file) != tAdmission::Read || file->Count() == 0)
        return;
    if (file->Mode == 0) {
        auto sub = std::make_unique<tVorlaneScript>();
        Expand(*sub, *file, path);
        if (sub->Count() > 0)
            line.SubScript = std::move(sub);
        return;
    }
    // A script played a few lines per loop: a wrapper holds that many automatic lines, each asking
    // the sub-script's own playlist for its next page. The sub-script is built once, in that
    // playlist.
    auto wrapper = std::make_unique<tVorlaneScript>();
    wrapper->InfinitePagesAllowed = holder.InfinitePagesAllowed;
    wrapper->InfiniteReplacement = holder.InfiniteReplacement;
    wrapper->MaxPageLengthEnabled = holder.MaxPageLengthEnabled;
    wrapper->MaxPageLength = holder.MaxPageLength;
    wrapper->Mode = 0;
    const bool randomLoop = file->Mode == 2;
    // With LinesPerLoop 3 the wrapper gets three lines, so if all can play, one pass of the outer
    // script takes pages 1 to 3 of the sub-script and the next pass 4 to 6. A negative count
    // becomes 0.
    const qint64 wanted = std::max<qint64>(0, randomLoop ? file->RandomLinesPerLoop : file->LinesPerLoop);
    auto child = MakeChild();
    // The child carries on the whole include path, so a loop through several per-loop scripts
    // ends at its second visit of a file instead of recursing without end.
    child->InheritPath(*this);
    child->Script = std::make_unique<tVorlaneScript>();
    if (child->ReadScript(*child->Script, path, false))
        child->Rebuild();
    child->EndInherited();
    // Shuffling comes after Rebuild because it reorders Lines, which is empty until then.
    if (randomLoop)
        child->Shuffle();
    if (child->Script->MaintainPosition)
        child->Script->PositionSlot = ScriptPositionSlot(QStringLiteral("SCRIPT\\") + name);
    const qint64 copies = TakeLines(wanted, path);
    // Kind 2 marks a random and kind 4 a sequential source. These copies are not passed through
    // ReadAutoLine, so NextPageAt reaches the child through the wrapper's Flattened.
    const QString action = PlainAutoAction(randomLoop ? 2 : 4);
    for (qint64 n = 0; n < copies; ++n) {
        auto copy = CloneScriptLine(line);
        copy->Enabled = true;
        copy->Action = action;
        wrapper->AddLine(std::move(copy));
    }
    wrapper->Flattened = std::move(child);
    line.SubScript = std::move(wrapper);
}

// Prepares an automatic line for playing: it orders the variable list and builds the child
// playlist that supplies pages for kinds 1, 2 and 4. Other kinds get no child.
void tFlatternedScript::ReadAutoLine(TVorlaneScriptLine& line, const QString& fileName)
{
    tAutoLineSettings settings;
    DecodeAutoLineSettings(line, settings);
    if (line.Variables.SetVariable) {
        // Shuffled lists (mode 2) never remember a position, since a place in one order means
        // nothing in the next. The slot of -1 makes StepVariableList use the line's own counter.
        line.PositionSlot = line.Variables.RememberPosition && line.Variables.ListMode != 2
                                ? ScriptPositionSlot(QFileInfo(fileName).fileName())
                                : -1;
        if (line.Variables.ListMode == 0)
            ReverseVariableList(line);
        else if (line.Variables.ListMode == 2)
            ShuffleVariableList(line);
    }
    // All-zero masks match every row, so without MustMatchTargets a kind 1 line draws on all the
    // rows the environment returns.
    std::array<int64_t, 32> masks{};
    if (settings.MustMatchTargets)
        masks = settings.Values;
    switch (settings.Kind) {
    case 1: {
        auto child = MakeChild();
        QStringList ids;
        TargetedPageIDs(masks, ids);
        const qint64 granted = TakeLines(ids.size(), fileName);
        for (qint64 n = 0; n < granted; ++n) {
            auto copy = CloneScriptLine(line);
            copy->Enabled = true;
            copy->SetPageID(ids.at(n));
            child->Script->AddLine(std::move(copy));
        }
        child->Rebuild();
        child->Shuffle();
        line.AutoSource = std::move(child);
        break;
    }
    case 2:
    case 4: {
        auto child = MakeChild();
        // The filter has to be in place before Rebuild, because Walk applies it while it collects
        // the lines.
        if (settings.MustMatchTargets)
            child->SetTargetFilter(masks);
        child->InheritPath(*this);
        child->Script = std::make_unique<tVorlaneScript>();
        if (child->ReadScript(*child->Script, ScriptPath(settings.Kind == 2 ? settings.ScriptName : settings.SequenceScriptName), false))
            child->Rebuild();
        child->EndInherited();
        if (settings.Kind == 2)
            child->Shuffle();
        line.AutoSource = std::move(child);
        break;
    }
    default:
        break;
    }
}

void tFlatternedScript::Rebuild()
{
    Lines.clear();
    if (Script)
        Walk(*Script, nullptr);
}

// Goes depth first, so a sub-script's lines take the place of the line that names it. It also sets
// ParentLine and OwnerScript, which MayPlay and NextPageAt rely on, so a changed tree needs a new
// Rebuild.
void tFlatternedScript::Walk(tVorlaneScript& script, TVorlaneScriptLine* parent)
{
    for (int i = 0; i < script.Count(); ++i) {
        TVorlaneScriptLine* line = script.GetLine(i);
        line->ParentLine = parent;
        line->OwnerScript = &script;
        if (IsSubScriptLine(*line)) {
            if (line->SubScript)
                Walk(*line->SubScript, line);
            else
                Lines.push_back(line);
        } else if (IsAutoLine(*line)) {
            // Automatic lines pass whatever the target filter says, as their page is only known
            // when they play.
            Lines.push_back(line);
        } else if (!TargetFilter || TargetPages.contains(line->GetPageID(), Qt::CaseInsensitive)) {
            Lines.push_back(line);
        }
    }
}

// A line plays only if it and every line above it in the tree may play at this time; the recursion
// ends at the top, where there is no parent.
bool tFlatternedScript::MayPlay(TVorlaneScriptLine* line, const QDateTime& time)
{
    if (!line)
        return true;
    const tVorlaneScript* owner = line->OwnerScript;
    // With SkipEvery 2, passes 0 and 1 play, pass 2 is skipped, 3 and 4 play, 5 is skipped. Passes
    // counts the rounds of this playlist, not of the script that owns the line.
    if (owner && owner->SkipLoopsEnabled && owner->SkipEvery > 0 && Passes % (owner->SkipEvery + 1) == owner->SkipEvery)
        return false;
    return IsLineActive(*line, true, time) && MayPlay(line->ParentLine, time);
}

// Reaching the end starts a new pass, and a shuffled playlist gets a new order there, so each line
// comes up once before any repeats.
void tFlatternedScript::Advance(qint64& position)
{
    ++position;
    if (position >= Count()) {
        position = 0;
        ++Passes;
        if (Shuffled)
            Shuffle();
    }
}

// Sets the variable to the current entry and moves on. In a list of three, position 2 sets the
// last entry and the position returns to 0; a mode 2 list is then shuffled again. An empty list
// sets an empty value.
void tFlatternedScript::StepVariableList(TVorlaneScriptLine& line)
{
    const int slot = line.PositionSlot;
    const bool validSlot = slot >= 0 && slot < ScriptPositionCount();
    if (validSlot)
        line.ListPosition = ScriptPositionAt(slot);
    QString name = line.Variables.VariableName;
    if (name.startsWith(QLatin1String("$$")))
        name = name.mid(2);
    const bool validPosition = line.ListPosition >= 0 && line.ListPosition < line.VariableList.size();
    Env().SetVariable(name, validPosition ? line.VariableList.at(line.ListPosition) : QString());
    ++line.ListPosition;
    if (line.ListPosition >= line.VariableList.size()) {
        line.ListPosition = 0;
        if (line.Variables.ListMode == 2)
            ShuffleVariableList(line);
    }
    if (validSlot)
        SetScriptPositionAt(slot, line.ListPosition);
}

// Tries lines from position on until one yields a page, and leaves position on the line after it.
// A position outside Lines, as after a shorter reload, counts as a failed try and Advance brings
// it back into range.
std::unique_ptr<tScriptPage> tFlatternedScript::NextPageAt(qint64& position, const QDateTime& time)
{
    // Five rounds let lines skipped on one pass get their turn on a later one. The bound also ends
    // the search when nothing can play, and an empty list returns null at once.
    qint64 attempts = qint64(Count()) * 5;
    while (attempts > 0) {
        TVorlaneScriptLine* line = position >= 0 && position < Count() ? Lines[size_t(position)] : nullptr;
        if (line && MayPlay(line, time)) {
            QString pageId;
            if (IsAutoLine(*line)) {
                tAutoLineSettings settings;
                DecodeAutoLineSettings(*line, settings);
                // The variable is stepped before the page is worked out, so a kind 3 line whose
                // PageVariable uses it sees the new value.
                if (line->Variables.SetVariable) {
                    try {
                        StepVariableList(*line);
                    } catch (...) {
                    }
                }
                if (settings.Kind == 3) {
                    pageId = Env().ExpandVariables(settings.PageVariable);
                } else if (settings.Kind == 1 || settings.Kind == 2 || settings.Kind == 4) {
                    tPlayerPlaylist* source = line->AutoSource.get();
                    if (!source && line->OwnerScript)
                        source = line->OwnerScript->Flattened.get();
                    if (auto* child = dynamic_cast<tFlatternedScript*>(source)) {
                        // The child's page is returned as it is, since the child has already
                        // applied its own lines' durations. If it has none, the line's own page ID
                        // is tried below.
                        if (auto page = child->NextPage(time)) {
                            Advance(position);
                            return page;
                        }
                    }
                }
            }
            if (pageId.isEmpty()) {
                pageId = line->GetPageID();
                if (!pageId.isEmpty())
                    pageId = Env().ExpandVariables(pageId);
            }
            if (!pageId.isEmpty()) {
                if (auto page = Env().LoadPage(pageId)) {
                    Env().ToolboxLine(QStringLiteral("Script: Display PageID ") + pageId);
                    const tVorlaneScript* owner = line->OwnerScript;
                    // The order matters: the line's override comes first, then the replacement for
                    // endless pages (negative duration), then the cap. A page of -1 with a
                    // replacement of 30 and a cap of 20 ends at 20.
                    if (line->OverrideDuration)
                        page->SetDuration(line->OverrideSeconds);
                    if (owner && !owner->InfinitePagesAllowed && page->Duration() < 0)
                        page->SetDuration(owner->InfiniteReplacement);
                    if (owner && owner->MaxPageLengthEnabled && (page->Duration() < 0 || page->Duration() > owner->MaxPageLength))
                        page->SetDuration(owner->MaxPageLength);
                    // Counted only once the page has loaded, so a missing page does not use up a
                    // run.
                    if (line->MaxRunsEnabled && Env().CountPlays())
                        IncrementLinePlayCount(*line);
                    Advance(position);
                    return page;
                }
                if (Env().ConnectionLost()) {
                    Env().Log(30, LostDatabaseLine(Env().LostServer()));
                    Env().RestartDatabaseService();
                    // The decrement below leaves at most one more try, so a lost database does not
                    // cost a failed load for every remaining line.
                    attempts = std::min<qint64>(attempts, 2);
                } else {
                    Env().ToolboxLine(QStringLiteral("Script: PageID ") + pageId + QStringLiteral(" Not found!"));
                    Env().Log(950, u'[' + pageId + QStringLiteral("] Page was not found (Script)."));
                }
            }
        }
        Advance(position);
        --attempts;
    }
    return nullptr;
}

// A script that maintains its position reads it from its slot and writes it back, even when no
// page was found. Playlists with the same slot therefore continue from one another, while the rest
// use their own Position.
std::unique_ptr<tScriptPage> tFlatternedScript::NextPage(const QDateTime& time)
{
    if (Script && Script->MaintainPosition && Script->PositionSlot >= 0 && Script->PositionSlot < ScriptPositionCount()) {
        qint64 position = ScriptPositionAt(Script->PositionSlot);
        auto page = NextPageAt(position, time);
        SetScriptPositionAt(Script->PositionSlot, int32_t(position));
        return page;
    }
    return NextPageAt(Position, time);
}

void tFlatternedScript::Shuffle()
{
    random.seed(Env().RandomSeed());
    Shuffled = true;
    std::vector<TVorlaneScriptLine*> source;
    source.swap(Lines);
    Lines.reserve(source.size());
    // Each line is taken from a random place of what is left; the last one fills the gap, so a
    // shuffle costs one step per line.
    while (!source.empty()) {
        const size_t at = size_t(random.bounded(quint32(source.size())));
        // With A, B, C, D and place 1 drawn, B goes out, D moves into its place and A, D, C
        // remain.
        Lines.push_back(source[at]);
        source[at] = source.back();
        source.pop_back();
    }
}

void tFlatternedScript::SetTargetFilter(const std::array<int64_t, 32>& masks)
{
    TargetFilter = true;
    TargetedPageIDs(masks, TargetPages);
}

void tFlatternedScript::ReplaceScript(std::unique_ptr<tVorlaneScript> script)
{
    // The pointers in Lines belong to the old tree, so they go before it is freed. The list stays
    // empty until Rebuild is called.
    Lines.clear();
    Script = script ? std::move(script) : std::make_unique<tVorlaneScript>();
}

// Collects the pages whose eight values contain all the bits of the matching masks. Only the first
// 8 of the 32 masks are used.
void tFlatternedScript::TargetedPageIDs(const std::array<int64_t, 32>& masks, QStringList& list)
{
    list.clear();
    for (const tTargetRow& row : Env().TargetRows()) {
        bool matches = true;
        for (int n = 0; n < 8 && matches; ++n) {
            const qint64 value = ParseInt64Text(row.Demo[size_t(n)]);
            // Mask 6 accepts 14, since 14 & 6 is 6, but not 4, since 4 & 6 is 4. Mask 0 accepts
            // any value.
            matches = (value & masks[size_t(n)]) == masks[size_t(n)];
        }
        if (matches)
            list << row.PageID;
    }
}
