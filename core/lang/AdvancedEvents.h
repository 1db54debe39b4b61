#pragma once
// The variable and macro language of page texts, media names, script-line conditions and event
// scripts: "$$name" user variables, "$$_name" system variables and "$$_word[...]" directives.

#include "core/lang/BinaryTrees.h"

#include <QDateTime>
#include <QLocale>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace lang {

// What the language reads from the machine. Tests and hosts replace single answers.
class LanguageEnvironment {
public:
    virtual ~LanguageEnvironment();
    virtual QDateTime Now() const;           // local date-time
    virtual quint32 TickCount() const;       // milliseconds since the system started, wrapping at 32 bits
    virtual QLocale Locale() const;          // names, separators and formats of dates, times and numbers
    virtual QSize PrimaryScreenSize() const; // empty when there is no screen
    virtual QString LocalIPAddress() const;
    virtual QString MacAddress() const;
    // The registry's "_kioskname" of HKEY_LOCAL_MACHINE "software\quenlow\Pellomar"; empty when missing.
    virtual QString KioskName() const;
    // The folder of "variables.ini", with or without a trailing separator.
    virtual QString ProgramFolder() const;
};

// One event script: its lines, each of the form $$name=value.
class tAdvancedEvents {
public:
    // Cuts the text at every LF and keeps the non-empty pieces (a CR before the LF stays).
    void SetText(const QString& text);
    // The lines joined with LF, without one after the last.
    QString GetText() const;
    const QStringList& Lines() const { return lines; }

private:
    QStringList lines;
};

// One program's variable table, flags, handlers and providers. The player derives from it to give
// its own values for the player, project and screen variables (HostVariable) and to log and extend
// assignments (SetUserVariable), and installs its variant with SetInstance.
class VariableLanguage {
public:
    using JumpHandlerFn = std::function<void(const QString& pageId)>;
    using QuitHandlerFn = std::function<void(bool timeout)>;
    // kind: 0 title, 1 story, 2 media file, 3 media description, 4 address. May throw: any
    // exception leaves the field empty.
    using RssTextProviderFn = std::function<void(qint32 feedId, qint32 storyIndex, QString& text, int kind)>;
    using RssDateProviderFn = std::function<QDateTime(qint32 feedId, qint32 storyIndex)>;

    explicit VariableLanguage(std::unique_ptr<LanguageEnvironment> environment = nullptr);
    virtual ~VariableLanguage();

    // The program-wide language, created on first use; SetInstance replaces it (a host's variant,
    // or a fresh one in tests).
    static VariableLanguage& Instance();
    static void SetInstance(std::unique_ptr<VariableLanguage> language);

    // Replaces every "$$" token. An arithmetic fault inside an expression ends the whole call: the
    // result is then empty, error (when given) and LastError() say why, and nothing is thrown.
    QString SubstituteVariables(const QString& text, QString* error = nullptr);
    QString ResolveVariable(const QString& body);
    QString ResolveBuiltInVariable(const QString& body);
    // The value of an expression; an arithmetic fault gives the empty text and sets LastError().
    QString EvaluateExpressionText(const QString& formula, QString* error = nullptr);
    QString ResolveRssField(const QString& arguments);
    QString SubstituteRssArgument(const QString& argument);
    // Stores the value (expanded first) under the name and sets both changed flags; false for an
    // empty name or when the expansion faults.
    virtual bool SetUserVariable(const QString& name, const QString& value, const QByteArray& sourceTag);
    // Reads the sections "static" then "dynamic" of "variables.ini" beside the program. Always true.
    bool LoadVariablesIni();
    void LoadVariableLines(const QStringList& lines);

    QString LastError() const { return lastError; }
    LanguageEnvironment& Environment() const { return *environment; }

    tQuickLookup UserVariables;
    bool VariablesChanged = false;
    bool VariablesChangedForDebug = false;
    // Set while expanding when the text used the clock, so the caller re-expands it as time passes.
    bool TimeDependent = false;
    QString CurrentPageId;
    QString CurrentPageName;
    QString ChannelScript;
    JumpHandlerFn JumpHandler;
    QuitHandlerFn QuitHandler;
    RssTextProviderFn RssTextProvider;
    RssDateProviderFn RssDateProvider;

protected:
    // The value of a non-clock system name (lower-cased, with its "_"), or nothing when the name is
    // not one: the screen, volume, player, project, page and channel-script variables. The editors'
    // values are placeholders; the player overrides this with real ones.
    virtual std::optional<QString> HostVariable(const QString& lowered);

    // The expansion proper: faults travel up as exceptions to the outermost public call.
    QString Substitute(const QString& text);
    QString Evaluate(const QString& formula);
    bool StoreUserVariable(const QString& name, const QString& value);

private:
    template <typename Fn>
    auto Guarded(Fn&& fn, QString* error) -> decltype(fn());
    QString RunCondition(const QString& expression);

    std::unique_ptr<LanguageEnvironment> environment;
    int nesting = 0;
    QString lastError;
};

// The length of the token body at the start of rest (the text after "$$").
int VariableTokenLength(const QString& rest);
// 0-based index of the "]" that closes the bracket: inside means one bracket is open before
// text[0]; otherwise the walk starts at the first "[". text.size() when none closes.
int FindClosingBracket(const QString& text, bool inside);

// Vocabulary for page authors.
extern const QStringList EventNames;
extern const QStringList TokenTemplates;
extern const QStringList SystemVariableNames;

// The program-wide language's calls, for code that expands texts.
QString SubstituteVariables(const QString& text, QString* error = nullptr);
QString EvaluateExpressionText(const QString& formula, QString* error = nullptr);
bool SetUserVariable(const QString& name, const QString& value, const QByteArray& sourceTag);
bool LoadVariablesIni();

}  // namespace lang
