#pragma once
// The player's variable language: real values for the player, project and screen variables,
// assignments that log themselves to the tools window, the assignable volume and channel-script
// names, event scripts and the list of every variable for the debug window.

#include "core/lang/AdvancedEvents.h"

#include <QSize>

#include <functional>

class tAppSettings;

class tPlayerVariableLanguage : public lang::VariableLanguage {
public:
    using ChannelScriptHandlerFn = std::function<void(const QByteArray& scriptName)>;

    // settings may be null: the process-wide settings object is then used.
    explicit tPlayerVariableLanguage(tAppSettings* settings = nullptr,
                                     std::unique_ptr<lang::LanguageEnvironment> environment = nullptr);

    bool SetUserVariable(const QString& name, const QString& value, const QByteArray& sourceTag) override;
    bool ChangeChannelScript(const QByteArray& scriptName);
    // Performs an event script: each line "$$name=value" is an assignment with the source tag.
    void Run(const lang::tAdvancedEvents& events, const QByteArray& sourceTag);
    // The user variables, then every system variable, each as name=value.
    QStringList ListAllVariables();

    ChannelScriptHandlerFn ChannelScriptHandler;
    // Where the "Actions:" lines go; when not set, to the Toolbox while one exists.
    std::function<void(const QString& line)> ToolsSink;

protected:
    std::optional<QString> HostVariable(const QString& lowered) override;

private:
    tAppSettings* Settings() const;
    void AddToolsLine(const QString& line);

    tAppSettings* settings;
};

// One line per user variable, in table order: name=value.
QStringList ToStrings(const lang::tQuickLookup& table);

// The program-wide player language (installed as the program's variable language when missing).
tPlayerVariableLanguage& PlayerVariables();
void SetActionHandlers(lang::VariableLanguage::JumpHandlerFn jump, lang::VariableLanguage::QuitHandlerFn quit);
void SetRssProviders(lang::VariableLanguage::RssTextProviderFn text, lang::VariableLanguage::RssDateProviderFn date);
void SetChannelScriptHandler(tPlayerVariableLanguage::ChannelScriptHandlerFn handler);
// The open Toolbox's line writer, set by the Toolbox while it is open (empty when none is): where
// the "Actions:" lines go when no sink is set, without the language knowing the window.
void SetOpenToolboxWriter(std::function<void(const QString& line)> writer);
bool ChangeChannelScript(const QByteArray& scriptName);
QStringList ListAllVariables();
bool LoadPlayerVariablesIni();
