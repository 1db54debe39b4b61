#pragma once
// Counts the paints a widget gets, so that a sample ends only once the widget was drawn.
#include <QEvent>
#include <QObject>

class tPaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
