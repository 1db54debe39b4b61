#pragma once
// A script loaded once with its sub-scripts and flattened into one playlist, from which the
// control form takes its pages. Scripts played a few lines per loop and automatic lines get child
// playlists of their own, each keeping its own place.

#include "scripts/VorlaneScriptEngine.h"

#include <QDateTime>
#include <QList>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

// A page chosen from a script; the page model's object stands behind it.
class tScriptPage {
public:
    virtual ~tScriptPage();
    virtual QString PageID() const = 0;
    // Seconds; negative for a page that runs until something ends it.
    virtual int32_t Duration() const = 0;
    virtual void SetDuration(int32_t seconds) = 0;
};

// One row of the targeting query: the page id and its first eight targeting texts.
struct tTargetRow {
    QString PageID;
    std::array<QString, 8> Demo;
};

// What a flattened script reads from and tells the rest of the player.
class tFlatScriptEnvironment {
public:
    virtual ~tFlatScriptEnvironment();
    // The page of the active project with this page id; null when there is none (the player installs
    // an environment that reads the page model).
    virtual std::unique_ptr<tScriptPage> LoadPage(const QString& pageId);
    // True when the database session has lost its link.
    virtual bool ConnectionLost() { return false; }
    // The lost server and what it answered last ("host:port: text"), empty when not known.
    virtual QString LostServer() { return {}; }
    virtual void RestartDatabaseService() {}
    // The rows of TargetQuery(project id) on the player's main session.
    virtual QList<tTargetRow> TargetRows() { return {}; }
    virtual void Log(int code, const QString& text);
    // A line for the Toolbox window, when one exists.
    virtual void ToolboxLine(const QString& text);
    virtual QString ExpandVariables(const QString& text);
    virtual void SetVariable(const QString& name, const QString& value);
    // False in script and project preview, where play counts must not grow.
    virtual bool CountPlays();
    // The seed of a shuffle (the clock's by default).
    virtual quint64 RandomSeed();
    // True the first time a key is asked about: what is wrong with a script file is told once
    // for as long as the environment lives, however often the script is loaded again.
    bool FirstReport(const QString& key);

private:
    QSet<QString> reported_;
};

// The query whose rows TargetRows gives.
QString TargetQuery(int projectId);
class tSQLSession;
// The rows of TargetQuery on a session; none when there is no session or the query fails.
QList<tTargetRow> ReadTargetRows(tSQLSession* session, int projectId);

class tFlatternedScript : public tPlayerPlaylist {
public:
    // Bounds of what one load builds, so that no script file can make the player run out of
    // stack or memory: how deep scripts may include each other, and how many lines the script
    // and everything it includes may come to in all. What lies beyond is logged and left out.
    static constexpr int MaxScriptDepth = 64;
    static constexpr qint64 MaxScriptLines = 100000;

    // environment is not owned and must outlive the script; null means the player's own.
    explicit tFlatternedScript(const QString& scriptsFolder, tFlatScriptEnvironment* environment = nullptr);
    ~tFlatternedScript() override;

    bool Load(const QString& fileName, const QString& callerFile, bool asWrapper);
    int Count() const { return int(Lines.size()); }
    std::unique_ptr<tScriptPage> NextPageAt(qint64& position, const QDateTime& time);
    std::unique_ptr<tScriptPage> NextPage(const QDateTime& time);
    void Shuffle();
    void SetTargetFilter(const std::array<int64_t, 32>& masks);
    void ReplaceScript(std::unique_ptr<tVorlaneScript> script);
    void Rebuild();
    // The page ids of the project whose targeting columns hold every bit of the first eight masks.
    void TargetedPageIDs(const std::array<int64_t, 32>& masks, QStringList& list);

    std::vector<TVorlaneScriptLine*> Lines;
    std::unique_ptr<tVorlaneScript> Script;
    QStringList IncludeStack;
    int32_t AutoPlaylistSeconds = 0;
    QString ScriptsFolder;
    int32_t Passes = 0;
    QStringList TargetPages;
    bool TargetFilter = false;
    qint64 Position = 0;
    bool Shuffled = false;

private:
    struct tReading;
    enum class tAdmission { Read, Skipped, Failed };
    // Whether a file may be read here (not already on the include path, not too deep), and its
    // content, read once per load; failures are logged.
    tAdmission Admit(const QString& fileName, const tVorlaneScript*& file);
    void ReportUnreadable(const QString& fileName, const QString& why);
    // The lines that the load may still build, of those wanted; logs once when they run out.
    qint64 TakeLines(qint64 wanted, const QString& fileName);
    void Expand(tVorlaneScript& script, const tVorlaneScript& file, const QString& fileName);
    void ReadLines(tVorlaneScript& script, const QString& fileName);
    void PushInclude(const QString& fileName);
    void PopInclude();
    // A child reads with its parent's include path and within its parent's load.
    void InheritPath(const tFlatternedScript& parent);
    void EndInherited();
    bool ReadScript(tVorlaneScript& script, const QString& fileName, bool inPlace);
    void ReadSubScriptLine(tVorlaneScript& holder, TVorlaneScriptLine& line, const QString& fileName);
    void ReadAutoLine(TVorlaneScriptLine& line, const QString& fileName);
    std::unique_ptr<tFlatternedScript> MakeChild() const;
    QString ScriptPath(const QString& name) const;
    void Walk(tVorlaneScript& script, TVorlaneScriptLine* parent);
    bool MayPlay(TVorlaneScriptLine* line, const QDateTime& time);
    void Advance(qint64& position);
    void StepVariableList(TVorlaneScriptLine& line);
    tFlatScriptEnvironment& Env() const;

    tFlatScriptEnvironment* environment;
    QRandomGenerator random;
    QSet<QString> includeKeys_;     // IncludeStack's files, to find one in a single look-up
    tReading* reading_ = nullptr;  // the load in progress, not owned
};

// Empties the remembered positions (the control form does so when it loads the project's script).
void ClearScriptPositions();
// The control form's load of the project's script (as a wrapper, from no calling script): the
// positions remembered while the scripts loaded before played are forgotten first.
bool LoadProjectScript(tFlatternedScript& script, const QString& fileName);
// The remembered positions: each a key and a 32-bit position.
int ScriptPositionSlot(const QString& key);  // adds the key with position 0 when missing
int32_t ScriptPositionAt(int slot);
void SetScriptPositionAt(int slot, int32_t position);
int ScriptPositionCount();

// Makes the script rules use the player's debug log, play counts and variables.
void InstallPlayerScriptHooks();
