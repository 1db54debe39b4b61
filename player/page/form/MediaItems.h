#pragma once
// The page's video, sound, movie and FLV items: each kind's control over the media engine, the
// medium through which the page form plays, pauses, stops and frees it, and its end handler.
#include "core/controls/items/ImageHelpers.h"

#include <QRect>
#include <QString>

class QWidget;
class TVorlaneFrm;
class tDisplayItem;
class tPageMedia;
class tVorlaneProduct;

// What a media item's builder needs of the page build.
struct tMediaItemFrame {
    tVorlaneProduct& page;
    int index;
    TVorlaneFrm& form;
    QWidget* parent;
    QString mediaPath;
    QRect placed;
    tCropRecord crop;
    QWidget* panel = nullptr;  // the item's panel, owned by parent
    bool show = false;
    QString mediaFolder{};     // the project's media folder, the one a web page may read from
};

// Builds a sound (2), video (3), movie (5) or FLV (10) item; other kinds are left alone.
void BuildMediaItem(int kind, tDisplayItem& item, tMediaItemFrame& frame);

// The media-end handlers: true when the medium plays again, false when it holds.
bool FilterGraphComplete(TVorlaneFrm& form, tPageMedia& control, int index);
bool QTMovieStop(TVorlaneFrm& form, tPageMedia& control, int index);
bool FLVComplete(TVorlaneFrm& form, tPageMedia& control, int index);
// A play-state change of the media-player kind; the end (state 8) is handled after the event.
void WMPPlayStateChange(TVorlaneFrm& form, tPageMedia& control, int index, int newState);

// Whether the video renderers can be made here. One renderer stands behind both on this
// platform, so the older one is never chosen over it.
bool ProbeVMR9();
bool ProbeVMR7();
