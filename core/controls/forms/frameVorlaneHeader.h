#pragma once
#include "platform/gui/SystemColors.h"

#include <QImage>
#include <QWidget>

class QLabel;

// The branded strip across the top of the dialogs: a left piece, a stretched middle piece and a
// right piece (the logo for style 1), with the caption written over them with a shadow.
class TframeVorlane : public QWidget {
    Q_OBJECT
public:
    TframeVorlane(QWidget* owner, int headerStyle);

    void SetCaption(const QString& text);
    QString Caption() const { return caption_; }
    void SetStyle(int style);

    // The picture as last rendered (the size of the frame).
    const QImage& BackBuffer() const { return buffer_; }
    QLabel* imgMoo() const { return imgMoo_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FrameResize();
    void Render();

    QLabel* imgMoo_;  // owned by the frame
    QImage left_, middle_, right_, buffer_;
    QString caption_;
    platform::TColor textColor_ = platform::clWhite;
    platform::TColor shadowColor_ = platform::clBlack;
    platform::TColor backgroundColor_ = platform::clBlack;
    int leftMargin_ = 20;
    int rightMargin_ = 10;
};
