#pragma once
#include "platform/gui/SystemColors.h"

#include <QLabel>

class QShortcut;
class QTimer;

// Font style flags of the link's looks.
enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = int;

// A label that looks and acts like a hyperlink: normal, hover and clicked looks.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    void SetFontName(const QString& name);
    void SetFontSize(int points);
    void SetNormalColor(platform::TColor colour);
    void SetNormalStyle(TFontStyles style);
    void SetHoverColor(platform::TColor colour);
    void SetHoverStyle(TFontStyles style);
    void SetClickedColor(platform::TColor colour);
    void SetClickedStyle(TFontStyles style);

    // The colour and style the label shows now.
    platform::TColor ShownColor() const { return shownColor_; }
    TFontStyles ShownStyle() const { return shownStyle_; }

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void UpdateLook();
    void ShowLook(platform::TColor colour, TFontStyles style);
    void Accelerator();

    QString caption_;
    QString fontName_;
    int fontSize_ = 0;
    platform::TColor normalColor_ = platform::clNavy;
    TFontStyles normalStyle_ = 0;
    platform::TColor hoverColor_ = platform::clBlue;
    TFontStyles hoverStyle_ = fsUnderline;
    platform::TColor clickedColor_ = platform::clRed;
    TFontStyles clickedStyle_ = fsUnderline;
    platform::TColor shownColor_ = platform::clNavy;
    TFontStyles shownStyle_ = 0;
    bool hover_ = false;
    bool pressed_ = false;
    QTimer* restore_ = nullptr;     // created on first use, owned by the label
    QShortcut* shortcut_ = nullptr;  // owned by the label
};
