#pragma once
// The base form of the editor's page display forms (the page designer, the media preview): what
// the item builders of LoadPreviewDisplayItem report to, and the owner of the playable controls
// they make.
#include "core/controls/media/DisplayMedia.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class tTransparentAnimatedGIF;
struct tMediaSettings;

class tVorlaneFrm : public QWidget {
public:
    explicit tVorlaneFrm(QWidget* parent = nullptr);
    ~tVorlaneFrm() override;

    // Media controls on the form that end by themselves.
    int32_t FiniteMediaCount = 0;
    // An item's control could not be built or loaded.
    bool HasItemError = false;
    // A plug-in item shows the screen-blanking plug-in.
    bool IsBlankingPage = false;

    // Hooks for subclasses, called by the item builders; empty here.
    virtual void RegisterAnimatedGif(tTransparentAnimatedGIF* control);
    virtual void RegisterMediaControl(tPageMedia* control);
    virtual void RegisterOwnedObject(QObject* object);
    virtual void SpareObjectHook(QObject* object);
    virtual void SpareRecordHook(const std::array<int32_t, 5>& record);
    // The playback settings (volume, cue range, fades) of a sound, movie, video or FLV item, handed
    // over as its control is built. The page designer plays nothing, so the base form applies none;
    // the media preview applies what it needs itself.
    virtual void ApplyItemMediaSettings(tPageMedia* control, int index, const tMediaSettings& settings);

    // The builders hand each playable control here: the form keeps it (and frees it with itself),
    // then tells RegisterMediaControl.
    tPageMedia* AdoptMediaControl(std::unique_ptr<tPageMedia> control);
    const std::vector<std::unique_ptr<tPageMedia>>& MediaControls() const { return media_; }
    // Stops and frees every playable control (the form's media list empties).
    void FreeMediaControls(bool alreadyStopped);

    // The command handler of every Flash control and plug-in panel of the page: "GET" and "CALL"
    // (any case) hand the argument ("name=request") to the plug-in request dispatcher with the
    // control that asked; every other command, "SET" included, is ignored.
    void FlashCommand(QObject* sender, const QString& command, const QString& argument);

    // A line of the builders for the editor's log.
    void Log(const QString& line) const;

private:
    std::vector<std::unique_ptr<tPageMedia>> media_;
};
