#pragma once
// A thin strip along the top or the bottom edge of a borderless window: a left press on it sizes
// the window from that edge, through the window manager where there is one that offers it, else
// by following the pointer until the button is released. The window's size limits hold.
#include <QRect>
#include <QWidget>

class tSizingStrip : public QWidget {
public:
    // edge: Qt::TopEdge or Qt::BottomEdge of window.
    tSizingStrip(QWidget* window, Qt::Edge edge, QWidget* parent);

    // The window's geometry after the pointer moved by dy pixels from where it was pressed, with
    // the window at start then.
    QRect Sized(const QRect& start, int dy) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* window_;
    Qt::Edge edge_;
    bool following_ = false;
    int pressY_ = 0;
    QRect start_;
};
