/*
 * Supplies the values of the player's own variables and carries out assignments to them. Reading
 * goes through HostVariable, which works each value out when asked from the settings, the registry
 * or the page fields. Writing goes through SetUserVariable, also for the lines of an event script:
 * names with a leading underscore act on the volume or the channel script, other names go on to
 * the base class. The free functions at the end work on one program-wide object, which
 * PlayerVariables installs when it is missing, so the handlers they set belong to that object.
 */
#include "player/PlayerVariables.h"

#include "player/AppSettings.h"
#include "player/util/PlayerUtils.h"

#include "platform/files/Paths.h"
#include "platform/settings/Registry.h"

#include <QFileInfo>

#include <cmath>

namespace {

// The key is opened afresh for each read, so a changed value shows at the next expansion. A key
// that cannot be opened reads as empty text, not as an error.
QString PellomarValue(const QString& name)
{
    platform::Registry registry(platform::RootKey::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(QStringLiteral("software\\quenlow\\Pellomar")))
        return QString();
    return registry.ReadString(name);
}

// lround takes halves away from zero. 50 percent becomes 127.5 and so level 128, and 128 reads
// back as 50.2 and so 50: a whole percentage from 0 to 100 survives the way there and back.
int RoundedScale(double value, double numerator, double denominator)
{
    return int(std::lround(value * numerator / denominator));
}

// A static inside the function exists from the first call on, whatever the order in which other
// statics are set up.
std::function<void(const QString&)>& OpenToolboxWriter()
{
    static std::function<void(const QString&)> writer;
    return writer;
}

}  // namespace

tPlayerVariableLanguage::tPlayerVariableLanguage(tAppSettings* s, std::unique_ptr<lang::LanguageEnvironment> environment)
    : VariableLanguage(std::move(environment)), settings(s)
{
}

tAppSettings* tPlayerVariableLanguage::Settings() const
{
    // Looked up at each call, so an object built without settings follows the process-wide ones.
    // The result may still be null: test it before reading a field.
    return settings ? settings : AppSettings();
}

void tPlayerVariableLanguage::AddToolsLine(const QString& line)
{
    // Logging comes before the assignment itself, so an exception let out here would lose the
    // assignment.
    try {
        if (ToolsSink)
            ToolsSink(line);
        else if (OpenToolboxWriter())
            OpenToolboxWriter()(line);
    } catch (...) {
    }
}

// The name must arrive in lower case, as the comparisons are exact. An empty string means a known
// name without a value; nullopt means the name is not one of these.
std::optional<QString> tPlayerVariableLanguage::HostVariable(const QString& name)
{
    const tAppSettings* s = Settings();
    if (name == u"_screenwidth" || name == u"_screenheight") {
        // The rectangle the pages cover, which the window override and the settings' screen choose.
        const QSize size = PlayerDisplayRect(s).size();
        return QString::number(name == u"_screenwidth" ? size.width() : size.height());
    }
    if (name == u"_volumeleft" || name == u"_volumeright") {
        const int volume = !s ? 0 : name == u"_volumeleft" ? s->VolumeLeft : s->VolumeRight;
        return QString::number(RoundedScale(volume, 100, 255));
    }
    if (name == u"_playername") {
        const QString kiosk = Environment().KioskName();
        return !kiosk.isEmpty() ? kiosk : s ? s->Location : QString();
    }
    if (name == u"_sequencenumber")
        return PellomarValue(QStringLiteral("sequencenumber"));
    if (name == u"_playerdesc")
        return PellomarValue(QStringLiteral("_kioskdesc"));
    if (name == u"_monitorno")
        return QString::number(s ? s->screen : 0);
    if (name == u"_machineid")
        return QString::number(MachineID());
    // True is the text "-1"; false, or having no settings, is "0".
    if (name == u"_errorhappened")
        return QString::fromLatin1(s && s->ErrorHappened ? "-1" : "0");
    if (name == u"_lasterror")
        return s ? s->LastError : QString();
    if (name == u"_projectid")
        return s ? s->Project.Guid : QString();
    if (name == u"_projectname")
        return s ? s->Project.Name : QString();
    if (name == u"_projectmedia")
        return s ? s->Project.MediaFolder : QString();
    if (name == u"_projectscripts")
        return s ? s->Project.ScriptsFolder : QString();
    if (name == u"_projecthelpers")
        return s ? s->Project.HelpersFolder : QString();
    if (name == u"_pageid")
        return CurrentPageId;
    if (name == u"_pagename")
        return CurrentPageName;
    if (name == u"_channelscript")
        return ChannelScript;
    return std::nullopt;
}

// For a name with a leading underscore the result is false even when the volume or the script was
// changed, so false does not mean that nothing happened.
bool tPlayerVariableLanguage::SetUserVariable(const QString& name, const QString& value, const QByteArray& sourceTag)
{
    if (name.isEmpty())
        return false;
    if (!name.startsWith(u'_')) {
        AddToolsLine(QStringLiteral("Actions: ") + QString::fromUtf8(sourceTag) + QStringLiteral(" - $$") + name + u'=' + value);
        return VariableLanguage::SetUserVariable(name, value, sourceTag);
    }
    const QString lowered = lang::LowerAscii(name);
    tAppSettings* s = Settings();
    if (lowered == u"_volumeleft" || lowered == u"_volumeright") {
        bool ok = false;
        const int percent = value.trimmed().toInt(&ok);
        // Text that is not a whole number leaves the level alone and applies nothing.
        if (ok && s) {
            // The channel holds 0 to 255: a percentage outside 0 to 100 takes the nearest end.
            const int level = RoundedScale(std::clamp(percent, 0, 100), 255, 100);
            (lowered == u"_volumeleft" ? s->VolumeLeft : s->VolumeRight) = level;
            s->ApplyVolume();
        }
    } else if (lowered == u"_channelscript") {
        // Logged before the name is checked, so a refused script leaves a line too.
        AddToolsLine(QStringLiteral("Actions: ") + QString::fromUtf8(sourceTag) + QStringLiteral(" - Change Script to ") + value);
        ChangeChannelScript(value.toUtf8());
    }
    return false;
}

// An empty name clears the script and is passed to the handler like another. A refused name
// returns false and leaves the current script in place.
bool tPlayerVariableLanguage::ChangeChannelScript(const QByteArray& scriptName)
{
    QString name = QString::fromUtf8(scriptName).trimmed();
    // The stored name includes a suffix added below, so a repeated "news.vls" stops here, while
    // "news" goes through the file check again.
    if (name == ChannelScript)
        return true;
    if (!name.isEmpty()) {
        const tAppSettings* s = Settings();
        const QString folder = s ? platform::NativePath(s->Project.ScriptsFolder) : QString();
        // The name comes from page texts and control messages: it may only name a script of the
        // project's scripts folder.
        QString file = folder.isEmpty() ? QString() : platform::ResolveUnder(folder, name);
        // "plain" stays as it is when such a file exists; otherwise "news" is tried as "news.vls".
        // A name already ending in .vls, in whatever case, gets no second suffix.
        if (!file.isEmpty() && !QFileInfo(file).isFile() && QFileInfo(name).suffix().toLower() != u"vls") {
            name += QStringLiteral(".vls");
            file = platform::ResolveUnder(folder, name);
        }
        if (file.isEmpty() || !QFileInfo(file).isFile())
            return false;
    }
    // Stored before the handler runs, so a handler that reads the name sees the new one, and one
    // that throws does not undo the change.
    ChannelScript = name;
    if (ChannelScriptHandler) {
        try {
            ChannelScriptHandler(name.toUtf8());
        } catch (...) {
        }
    }
    return true;
}

void tPlayerVariableLanguage::Run(const lang::tAdvancedEvents& events, const QByteArray& sourceTag)
{
    for (const QString& line : events.Lines()) {
        // The first "=" divides the line: "$$a=b=c" assigns "b=c" to a. Neither side is trimmed,
        // so a blank after "$$" becomes part of the name.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = line.left(eq);
        if (!name.startsWith(QLatin1String("$$")))
            continue;
        SetUserVariable(name.mid(2), line.mid(eq + 1), sourceTag);
    }
}

QStringList tPlayerVariableLanguage::ListAllVariables()
{
    QStringList lines = ToStrings(UserVariables);
    for (const QString& name : lang::SystemVariableNames)
        lines << name + u'=' + ResolveBuiltInVariable(name);
    return lines;
}

QStringList ToStrings(const lang::tQuickLookup& table)
{
    QStringList lines;
    for (int i = 0; i < table.Count(); ++i)
        lines << table.Node(i).name + u'=' + table.Node(i).value;
    return lines;
}

tPlayerVariableLanguage& PlayerVariables()
{
    auto* current = dynamic_cast<tPlayerVariableLanguage*>(&lang::VariableLanguage::Instance());
    // A plain base-class language is replaced here, and nothing it held is carried over. The raw
    // pointer stays good after the move because only the ownership changes hands.
    if (!current) {
        auto fresh = std::make_unique<tPlayerVariableLanguage>();
        current = fresh.get();
        lang::VariableLanguage::SetInstance(std::move(fresh));
    }
    return *current;
}

// Both handlers are replaced together: nullptr for one clears it rather than keeping the earlier
// one.
void SetActionHandlers(lang::VariableLanguage::JumpHandlerFn jump, lang::VariableLanguage::QuitHandlerFn quit)
{
    PlayerVariables().JumpHandler = std::move(jump);
    PlayerVariables().QuitHandler = std::move(quit);
}

void SetRssProviders(lang::VariableLanguage::RssTextProviderFn text, lang::VariableLanguage::RssDateProviderFn date)
{
    PlayerVariables().RssTextProvider = std::move(text);
    PlayerVariables().RssDateProvider = std::move(date);
}

// The writer lives outside the language object and so outlasts a change of instance. Whoever sets
// one that captures a window must set an empty one before the window goes.
void SetOpenToolboxWriter(std::function<void(const QString& line)> writer)
{
    OpenToolboxWriter() = std::move(writer);
}

void SetChannelScriptHandler(tPlayerVariableLanguage::ChannelScriptHandlerFn handler)
{
    PlayerVariables().ChannelScriptHandler = std::move(handler);
}

bool ChangeChannelScript(const QByteArray& scriptName)
{
    return PlayerVariables().ChangeChannelScript(scriptName);
}

QStringList ListAllVariables()
{
    return PlayerVariables().ListAllVariables();
}

bool LoadPlayerVariablesIni()
{
    return PlayerVariables().LoadVariablesIni();
}
