#pragma once
// What the editor's borderless windows are made of: their small close and minimise buttons and
// the shaded bands of their headers and footers.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

class QWidget;
class TVorlaneButton;

// A plain button face with the glyph ("x", "_") in black, owned by parent.
TVorlaneButton* MakeWindowButton(QWidget* parent, const QString& name, const QString& glyph, QRect where);

// A band of the size shaded from top to bottom, with a red line along its bottom when asked.
QImage GradientBand(QSize size, QColor top, QColor bottom, bool redLine = false);
