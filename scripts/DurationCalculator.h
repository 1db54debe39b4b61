#pragma once
// How long scripts, script lines and pages play, for the running times the script editor shows.
// A length is in seconds; a negative length means "at least its absolute value", because some
// page in it plays for an open time.
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class tVorlaneScript;
class TVorlaneScriptLine;

// What a length needs of a page: its duration field (0 plays to its media's end, negative is
// infinite) and the measured length of its media, both in seconds.
struct tPageTimes
{
    int32_t Duration = 0;
    int32_t RunTime = 0;
};

// Finds pages by page id; the editor hands in its project's page list.
class tPageLookup
{
public:
    virtual ~tPageLookup() = default;
    virtual std::optional<tPageTimes> FindPage(const QString& pageId) const = 0;
};

class TProjectDurationManager
{
public:
    // scriptsFolder is the project's scripts folder; pages may be null (every length is then 0).
    TProjectDurationManager(const QString& scriptsFolder, const tPageLookup* pages);
    ~TProjectDurationManager();
    TProjectDurationManager(const TProjectDurationManager&) = delete;
    TProjectDurationManager& operator=(const TProjectDurationManager&) = delete;

    // Writes the cache file; false when it could not be written.
    bool Flush();
    void ForgetScript(const QString& name);
    void RefreshScript(const QString& name);
    int32_t ScriptLength(const QString& name);
    QString GetScriptName(const QString& name);
    int32_t EditedScriptLength(const tVorlaneScript& script);
    int32_t LineLength(const tVorlaneScript& script, const TVorlaneScriptLine& line, const tPageTimes& page) const;
    static QString FormatScriptLength(int32_t seconds);

    QString CacheFileName;

    static const QString kEditedSection;

private:
    struct Section
    {
        QString Name;
        QStringList Keys;
        QStringList Values;
        QHash<QString, int> Index;  // lower-cased key -> position

        QString Get(const QString& key, const QString& def = QString()) const;
        void Set(const QString& key, const QString& value);
    };
    struct Settings
    {
        bool MaxLengthMode = false;
        bool FirstFiniteMode = true;
        int32_t FirstFinite = 120;
        int32_t MaxPageTime = 300;
    };

    Section* FindSection(const QString& name);
    void EraseSection(const QString& name);
    Section& WriteSection(const QString& name, const tVorlaneScript* script, uint32_t stamp);
    uint32_t StampOf(const QString& name) const;
    QString ScriptFile(const QString& name) const;
    int64_t SectionLength(const QString& name, const Settings& settings, QStringList& path, bool& open);
    int32_t TopLength(const QString& sectionName, QStringList& path);

    QString scriptsFolder_;
    const tPageLookup* pages_;
    std::vector<Section> cache_;
};
