#pragma once
// Scripts: timed playlists of pages, their lines' play rules and the ".vls" file.
#include "scripts/FlagSet.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class tXMLParser;
class tFastXMLTree;
class tVorlaneScript;

// What the player hangs on lines and scripts (its flattened playlists); owned here, defined there.
class tPlayerPlaylist
{
public:
    virtual ~tPlayerPlaylist() = default;
};

// The player's additions to the line rules. The editors install none; the player installs one
// object for the whole process, so the rules themselves exist only once.
class tScriptLineHooks
{
public:
    virtual ~tScriptLineHooks() = default;
    // A debug line of the player's log (code 892 for the reasons a line is skipped).
    virtual void DebugLog(int code, const QString& text) = 0;
    // The play count kept for a line identity; reading it stamps its last use.
    virtual int32_t PlayCount(const QString& lineId) = 0;
    virtual void IncrementPlayCount(const QString& lineId) = 0;
    // The player's variable expansion of a page id.
    virtual QString ExpandVariables(const QString& text) = 0;
};

// Installs the player's hooks (nullptr removes them); not owned.
void SetScriptLineHooks(tScriptLineHooks* hooks);
tScriptLineHooks* ScriptLineHooks();

struct tScriptLineDate
{
    QDate Date;
    QTime Time;
    bool Valid = false;

    QDateTime Moment() const { return QDateTime(Date, Time); }
    bool operator==(const tScriptLineDate&) const = default;
};

struct tAutoLineVariables
{
    bool SetVariable = false;
    QString VariableName;
    uint8_t ListMode = 1;  // 0 previous, 1 next, 2 random
    bool RememberPosition = false;
    bool operator==(const tAutoLineVariables&) const = default;
};

struct tAutoLineSettings
{
    uint8_t Kind = 0;
    std::array<int64_t, 32> Values{};
    QString ScriptName;
    QString SequenceScriptName;
    bool MustMatchTargets = false;
    QString PageVariable;
    bool operator==(const tAutoLineSettings&) const = default;
};

class TVorlaneScriptLine
{
public:
    TVorlaneScriptLine();
    ~TVorlaneScriptLine();
    TVorlaneScriptLine(const TVorlaneScriptLine&) = delete;
    TVorlaneScriptLine& operator=(const TVorlaneScriptLine&) = delete;

    void GetPageID(QString& id) const;
    QString GetPageID() const;
    void SetPageID(const QString& id);
    void SetSubScript(const QString& name);

    // Reads the line from its element of a script file.
    void ReadFromNode(const tFastXMLTree& element);
    void WriteToXml(tXMLParser& parser, const QString& prefix) const;

    tScriptLineDate Start;
    tScriptLineDate End;
    tFlagSet<8> DaysOfWeek;  // index 1 Sunday to 7 Saturday; 0 unused
    tFlagSet<96> QuarterHours;
    int32_t MaxRunCount = 0;
    bool MaxRunsEnabled = false;
    bool Enabled = true;
    bool OverrideDuration = false;
    int32_t OverrideSeconds = 120;
    tFlagSet<53> WeeksOfYear;  // index week number - 1
    QString Action;
    QString LineID;
    bool Locked = false;
    std::unique_ptr<tVorlaneScript> SubScript;
    TVorlaneScriptLine* ParentLine = nullptr;
    tVorlaneScript* OwnerScript = nullptr;
    bool Marked = false;
    QDateTime AddedAt;
    QString StatusText;
    std::unique_ptr<tPlayerPlaylist> AutoSource;
    tAutoLineVariables Variables;
    QStringList VariableList;
    int32_t PositionSlot = -1;
    int32_t ListPosition = 0;
};

QString NewScriptLineID();
std::unique_ptr<TVorlaneScriptLine> CloneScriptLine(const TVorlaneScriptLine& line);
// A copy of everything a script file holds of a line, its identity, lock and date included.
std::unique_ptr<TVorlaneScriptLine> CopyScriptLine(const TVorlaneScriptLine& line);
void GetSubScriptName(const TVorlaneScriptLine& line, QString& name);
bool IsSubScriptLine(const TVorlaneScriptLine& line);
bool IsAutoLine(const TVorlaneScriptLine& line);
bool IsPageLine(const TVorlaneScriptLine& line);
void DecodeAutoLineSettings(const TVorlaneScriptLine& line, tAutoLineSettings& settings);
void EncodeAutoLineSettings(TVorlaneScriptLine& line, const tAutoLineSettings& settings);
bool IsLineActive(TVorlaneScriptLine& line, bool checkTimeOfDay, const QDateTime& when);
// 0 active, 1 inactive, 2 partially active during the day (or quarter hour) of when.
int LineStatusInPeriod(TVorlaneScriptLine& line, bool wholeDay, const QDateTime& when);
// The two halves of a whole day's status, for a view that keeps the first for each day while the
// moment within the day moves: whether the line's answer changes during the day, and the status
// given that (halfDayLater: 12 hours after the moment asked about).
bool LineChangesDuringDay(TVorlaneScriptLine& line, const QDate& day);
int LineStatusOfDay(TVorlaneScriptLine& line, const QDateTime& halfDayLater, bool changesDuringDay);
// The player's play counting and list steps.
void IncrementLinePlayCount(const TVorlaneScriptLine& line);
void ShuffleVariableList(TVorlaneScriptLine& line);
void ReverseVariableList(TVorlaneScriptLine& line);


class tVorlaneScript
{
public:
    tVorlaneScript();
    ~tVorlaneScript();
    tVorlaneScript(const tVorlaneScript&) = delete;
    tVorlaneScript& operator=(const tVorlaneScript&) = delete;

    void Clear();
    int Count() const { return int(lines_.size()); }
    TVorlaneScriptLine* GetLine(int index) const;
    TVorlaneScriptLine* AddLine(std::unique_ptr<TVorlaneScriptLine> line);
    TVorlaneScriptLine* InsertLine(int index, std::unique_ptr<TVorlaneScriptLine> line);
    void Delete(int index);
    std::unique_ptr<TVorlaneScriptLine> Extract(int index);
    void Move(int from, int to);

    // Reads at most maxLines lines: the file's lines past them are stepped over as they are read,
    // so that a file of any length takes no more memory than its first maxLines lines. Files
    // larger than kMaxFileBytes are not read.
    bool LoadFromFile(const QString& file, int maxLines = INT32_MAX);
    static constexpr qint64 kMaxFileBytes = 256 * 1024 * 1024;
    bool SaveToFile(const QString& file) const;
    // Why the last LoadFromFile or SaveToFile failed, for the person or the log that asked; after
    // a load that succeeded, what was wrong with a file that was read only in part (empty when
    // the file was whole).
    mutable QString LastError;
    // Follows the "S" lines through the script files of folder; each file is read once, and a
    // chain of any length is followed without deepening the stack. path names the scripts above
    // this one; names stand for their files as the player finds them (ScriptFileOf), so a name in
    // another letter case is the same script.
    bool ContainsScriptLoop(const QString& folder, QStringList& path) const;
    // Makes this script an exact copy of the file content of another: its settings and its lines
    // with their identities and dates (not what the player hangs on them).
    // At most maxLines of its lines are copied.
    void Assign(const tVorlaneScript& other, int maxLines = INT32_MAX);

    bool InfinitePagesAllowed = false;
    int32_t InfiniteReplacement = 240;
    bool MaxPageLengthEnabled = false;
    int32_t MaxPageLength = 240;
    QString Name;
    QString Notes;
    uint8_t Mode = 0;  // 0 NORMAL, 1 XLOOP, 2 XRANDOMLOOP
    int32_t LinesPerLoop = 1;
    int32_t RandomLinesPerLoop = 1;
    bool SkipLoopsEnabled = false;
    int32_t SkipEvery = 1;
    bool MaintainPosition = false;
    bool Loading = false;
    std::unique_ptr<tPlayerPlaylist> Flattened;
    int32_t PositionSlot = -1;

private:
    std::vector<std::unique_ptr<TVorlaneScriptLine>> lines_;
};

void ReadScriptDisplayName(const QString& file, QString& name);
QString ReadScriptDisplayName(const QString& file);
