#pragma once
// Turns a page into controls on its page form: background, pictures (scaled once, at build time),
// still texts, shapes and animated GIFs, placed from the page's design size to the form's size.
#include "core/controls/items/PictureFitting.h"
#include <QImage>
#include <QRect>
#include <QString>

class QWidget;
class TVorlaneFrm;
class tVorlaneProduct;

// Builds every item of the form's page. False when the page had a load error.
bool PreparePage(tVorlaneProduct& page, TVorlaneFrm& form, int resizeMode, const QString& mediaFolder, bool preview);
// Builds one item; answers its panel (owned by the form) or null.
QWidget* PreparePageItem(tVorlaneProduct& page, int index, TVorlaneFrm& form, int resizeMode,
                         const QString& mediaFolder, QWidget* parent);
