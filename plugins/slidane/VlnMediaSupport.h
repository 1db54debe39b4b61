#pragma once
// A slide's media as a control inside a buffer panel (pictures, videos, Flash movies, web pages,
// blanks), its start, stop and release; picture resizing as the player is set up; requests that a
// Flash slide makes of the host through the host's command callback; media names for the
// editor's still preview; and the player's settings that shows follow.
#include "core/plugins/PluginAbi.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace slidane {

// Media kinds by the file name's extension (any case); of an address, by its path's extension,
// whatever query or fragment follows.
enum TSlideMediaKind {
    kSlideMediaNone = 0,
    kSlideMediaPicture = 1,
    kSlideMediaVideo = 2,
    kSlideMediaFlash = 3,
    kSlideMediaWeb = 5,
    kSlideMediaBlank = 6,
};
int MediaKindFromExtension(const QString& name);

// The control for one file inside parent (filling it), or null when the file is missing, of no
// known kind or does not load. A name that contains "<Blank>" gives a black picture.
QWidget* CreateMediaControl(const QString& name, QWidget* parent, std::int32_t handle);
// A picture control filling parent that shows picture stretched over it.
QWidget* CreatePictureControl(QWidget* parent, const QImage& picture);
void PlayMediaControl(QWidget* control);
// Stops the medium; its last picture stays.
void StopMediaControl(QWidget* control);
// Stops and deletes the control.
void FreeMediaControl(QWidget* control);
// Calls handler when a video control's medium ends; false (nothing bound) for other controls.
bool SetMediaEndHandler(QWidget* control, std::function<void()> handler);
// The kind of control it is, for callers and tests.
int MediaControlKind(const QWidget* control);
// The picture a picture control shows (null for other controls).
QImage MediaControlPicture(const QWidget* control);

// The picture brought to width x height by stretching (halftone: smooth) or by B-spline resampling.
QImage StretchPicture(const QImage& picture, int width, int height, bool halftone);
QImage ResamplePicture(const QImage& picture, int width, int height);

// The name under which requests travel to the host and come back through VlnSetVariable.
inline constexpr const char* kHostAnswerName = "__VLNMEDIASUPPORTCALLBACK";

// The command callback (and the handle it gets) of the most recently loaded instance.
void SetHostCallback(std::int32_t handle, VlnCommandCallbackA callback);
// Asks the host with "GET" or "CALL"; the answer is what the host stored while its callback ran
// (empty when it stored nothing). Without a host callback the answer is the request itself.
QString AskHost(const QString& request);
QString CallHost(const QString& request);
// Stores an answer of the host; true when the name was the request's.
bool StoreHostAnswer(const QString& name, const QString& value);

// A Flash movie's FSCommand and external-interface call. setVariable sets a variable of the movie.
using TFlashVariableSetter = std::function<void(const QString& name, const QString& value)>;
void FlashFSCommand(const TFlashVariableSetter& setVariable, const QString& command, const QString& arguments);
// Answers the movie's call ("<string>" answer "</string>" for GET and CALL, else empty).
QString FlashCall(const TFlashVariableSetter& setVariable, const QString& request);

// The host's resolver of media names for the still preview.
void SetPreviewFunction(VlnPreviewMediaCallback function);
// A local file for a media name, or empty (no resolver, no answer, no such file).
QString ResolvePreviewMedia(const QString& name);

// The player's settings that slide shows follow.
struct TPlayerSettings {
    bool HighQualityTransitions = false;
    int FlashQuality = 1;
    int fastresize = 1;  // 0 plain stretching, 1 halftone stretching, 2 resampling
};
// The player's program folder (from its "mainexe" registry value), with a trailing "/"; this
// program's folder when the player never recorded one.
QString PlayerFolder();
// Reads the settings again from the player's settings file.
void ReadPlayerSettings();
// The settings, read on first use.
const TPlayerSettings& PlayerSettings();

}  // namespace slidane
