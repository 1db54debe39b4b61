#pragma once
// Bringing a picture to the size an item shows it at, placing a control that cannot crop by itself
// inside its item panel, and shaping a panel by a mask picture. The player's page form and the
// editor's preview forms both draw their items through these, so that both show the same picture.
#include "core/controls/items/ImageHelpers.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>

class QWidget;

// Windows-style rounding: halves go to the even neighbour (2.5 -> 2, 3.5 -> 4).
int RoundHalfEven(double value);

// Resize modes ("fastresize" in the player, the resize mode of the editor's builders): 0 plain
// stretching, 1 halftone stretching, 2 Bell resampling, any other value draws nothing. Each answers
// the picture cropped and brought to width x height; a null image when nothing fits.
QImage ScalePicture(int mode, const QImage& picture, int width, int height, const tCropRecord* crop);
QImage NoResamplePicture(const QImage& picture, int width, int height, const tCropRecord* crop, bool halftone);
QImage ResamplePicture(const QImage& picture, int width, int height, const tCropRecord* crop);
// The editor's name for the same fitting.
inline QImage FitPictureToSize(int mode, const QImage& picture, int width, int height, const tCropRecord* crop)
{
    return ScalePicture(mode, picture, width, height, crop);
}

// Where an inner control (video, Flash, FLV, movie, web page) goes inside its panel so that the
// crop is cut off: media is the medium's own size, panel the item's placed size.
QRect ComputeCropRect(const tCropRecord& crop, const QSize& media, const QSize& panel);
// The editor's name for the same placement.
inline QRect FitCroppedRect(const tCropRecord& crop, const QSize& media, const QSize& panel)
{
    return ComputeCropRect(crop, media, panel);
}

// Shapes a panel by the mask picture folder + maskFile (a name from data: it never leaves the
// folder). A mask that does not load or gives no region leaves the panel rectangular.
// halfTransparencyMode: how half-transparent mask pixels count (the player's from its settings,
// the editor's always 1); progress: asked while the region is built (the editor's may give up).
void ApplyCutOutMask(QWidget& panel, const QString& maskFile, uint32_t keyColour, const QString& folder,
                     const tCropRecord* crop, int halfTransparencyMode, const tRegionProgress& progress = {});
