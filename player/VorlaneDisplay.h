#pragma once
// Turns a page into controls on its page form: background, pictures (scaled once, at build time),
// still texts, shapes and animated GIFs, placed from the page's design size to the form's size.
#include "core/controls/ImageHelpers.h"
#include <QImage>
#include <QRect>
#include <QString>

class QWidget;
class TVorlaneFrm;
class tVorlaneProduct;

// Windows-style rounding: halves go to the even neighbour (2.5 -> 2, 3.5 -> 4).
int RoundHalfEven(double value);

// Resize modes ("fastresize"): 0 plain stretching, 1 halftone stretching, 2 Bell resampling.
// Each answers the picture cropped and brought to width x height; a null image when nothing fits.
QImage ScalePicture(int mode, const QImage& picture, int width, int height, const tCropRecord* crop);
QImage NoResamplePicture(const QImage& picture, int width, int height, const tCropRecord* crop, bool halftone);
QImage ResamplePicture(const QImage& picture, int width, int height, const tCropRecord* crop);
// Where an inner control (video, Flash, web) goes inside its panel so that the crop is cut off.
QRect ComputeCropRect(const tCropRecord& crop, const QSize& media, const QSize& panel);
// Shapes a panel by a mask picture; a mask that gives no region leaves the panel rectangular.
void ApplyCutOutMask(QWidget& panel, const QString& maskFile, uint32_t keyColour, const QString& folder,
                     const tCropRecord* crop, int halfTransparencyMode);

// Builds every item of the form's page. False when the page had a load error.
bool PreparePage(tVorlaneProduct& page, TVorlaneFrm& form, int resizeMode, const QString& mediaFolder, bool preview);
// Builds one item; answers its panel (owned by the form) or null.
QWidget* PreparePageItem(tVorlaneProduct& page, int index, TVorlaneFrm& form, int resizeMode,
                         const QString& mediaFolder, QWidget* parent);
