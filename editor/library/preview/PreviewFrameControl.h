#pragma once
// The place of an item whose own control (a Flash movie, a web page) is not available here: a
// dark frame with the kind's name, at the rectangle the movie or page would take.
#include <QString>
#include <QWidget>

class tPreviewFrameControl : public QWidget {
public:
    tPreviewFrameControl(QWidget* parent, const QString& kindName);
    const QString& KindName() const { return kindName_; }

protected:
    void paintEvent(class QPaintEvent* event) override;

private:
    QString kindName_;
};
