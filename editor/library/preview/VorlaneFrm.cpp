/*
 * Keeps the page's playable controls in one owning list, from adoption until they are freed
 * together, and passes plug-in commands on, turning exceptions into log lines.
 */
#include "editor/library/preview/VorlaneFrm.h"

#include "editor/library/preview/EditorLog.h"
#include "editor/library/select/PluginRequests.h"

tVorlaneFrm::tVorlaneFrm(QWidget* parent) : QWidget(parent) {}

tVorlaneFrm::~tVorlaneFrm()
{
    // Runs while media_ and the QWidget base still exist.
    FreeMediaControls(false);
}

void tVorlaneFrm::RegisterAnimatedGif(tTransparentAnimatedGIF*) {}
void tVorlaneFrm::RegisterMediaControl(tPageMedia*) {}
void tVorlaneFrm::RegisterOwnedObject(QObject*) {}
void tVorlaneFrm::SpareObjectHook(QObject*) {}
void tVorlaneFrm::SpareRecordHook(const std::array<int32_t, 5>&) {}
void tVorlaneFrm::ApplyItemMediaSettings(tPageMedia*, int, const tMediaSettings&) {}

tPageMedia* tVorlaneFrm::AdoptMediaControl(std::unique_ptr<tPageMedia> control)
{
    if (!control)
        return nullptr;
    media_.push_back(std::move(control));
    tPageMedia* added = media_.back().get();
    // Called after storing, so an override already finds the control in MediaControls().
    RegisterMediaControl(added);
    return added;
}

void tVorlaneFrm::FreeMediaControls(bool alreadyStopped)
{
    // Detached first: media_ is already empty while controls are being freed, and a repeated call
    // finds nothing.
    auto list = std::move(media_);
    media_.clear();
    for (auto& control : list)
        FreeDisplayMedia(std::move(control), alreadyStopped);
}

void tVorlaneFrm::FlashCommand(QObject* sender, const QString& command, const QString& argument)
{
    try {
        ForwardPluginCommand(sender, command, argument);
    } catch (...) {
        // The exception stops here; the line names the command but omits its argument.
        Log(QStringLiteral("Plug-in request failed: ") + command.toUpper());
    }
}

void tVorlaneFrm::Log(const QString& line) const
{
    LogEditorLine(line);
}
