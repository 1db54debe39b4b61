#include "player/app/choice/ScriptChoice.h"

#include "platform/files/Paths.h"

#include <QFileInfo>

const QString kDynamicScriptName = QStringLiteral("dynaAutoScript.dat");
const QString kNothingToPlay = QStringLiteral("default_player_content_nothing_found_to_play");

namespace {

bool ExistsUnder(const QString& folder, const QString& name)
{
    if (name.isEmpty())
        return false;
    const QString path = platform::ResolveUnder(folder, name);
    return !path.isEmpty() && QFileInfo(platform::NativePath(path)).isFile();
}

}  // namespace

tScriptChoice ChooseScript(int startupMode, const QString& startupText, const QString& channel,
                           const QString& languageScript, const QString& scriptsFolder,
                           const QString& programFolder)
{
    tScriptChoice c;
    c.startupMode = startupMode;
    c.startupText = startupText;
    if (c.startupText.isEmpty()) {
        if (ExistsUnder(programFolder, kDynamicScriptName)) {
            c.copyDynamicScript = true;
            c.startupText = kDynamicScriptName;
            c.startupMode = 2;
        } else if (ExistsUnder(scriptsFolder, QStringLiteral("Vorlane_Downloaded_Schedule_Filename.vls"))) {
            c.startupText = QStringLiteral("Vorlane_Downloaded_Schedule_Filename.vls");
        } else if (ExistsUnder(scriptsFolder, QStringLiteral("Vorlane_Trennick_Automatic_Schedule_Filename.vls"))) {
            c.startupText = QStringLiteral("Vorlane_Trennick_Automatic_Schedule_Filename.vls");
        } else {
            c.startupText = kNothingToPlay;
        }
    }
    if (c.startupMode != 2)
        return c;
    c.playsScript = true;
    c.dynamic = c.startupText == kDynamicScriptName;

    c.chosenName = c.startupText;
    if (ExistsUnder(scriptsFolder, channel))
        c.chosenName = channel;
    c.finalName = c.chosenName;
    if (!languageScript.isEmpty()) {
        QString name = languageScript;
        if (!ExistsUnder(scriptsFolder, name) && QFileInfo(name).suffix().toLower() != QLatin1String("vls"))
            name += QStringLiteral(".vls");
        if (ExistsUnder(scriptsFolder, name))
            c.finalName = name;
    }
    return c;
}
