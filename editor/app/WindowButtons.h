#pragma once
// The small close and minimise buttons of the editor's borderless windows.
#include <QRect>
#include <QString>

class QWidget;
class TVorlaneButton;

// A plain button face with the glyph ("x", "_") in black, owned by parent.
TVorlaneButton* MakeWindowButton(QWidget* parent, const QString& name, const QString& glyph, QRect where);
