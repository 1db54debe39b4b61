/*
 * Runs a clickable label whose look follows two flags: pointer over it and left button held.
 * Setters and event handlers change a stored look or a flag and then call UpdateLook(), which
 * picks one colour and style and has ShowLook() apply them. A shortcut taken from the caption
 * emits the same clicked() signal as the mouse and shows the clicked look for a moment.
 */
#include "core/controls/forms/textLinks.h"

#include <QMetaMethod>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>

using namespace platform;

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setTextFormat(Qt::PlainText);
    // ShowLook() builds a new QFont from these two values, so they start from the label's own
    // font. A font sized in pixels reports -1 points, which ShowLook() leaves unset.
    fontName_ = font().family();
    fontSize_ = font().pointSize();
    UpdateLook();
}

void TLinkLabel::SetCaption(const QString& caption)
{
    caption_ = caption;
    QString shown;
    // Drops a marker ampersand and keeps the character after it: "&Open" shows "Open", "A && B"
    // shows "A & B", and an ampersand at the very end stays.
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        shown += caption[i];
    }
    setText(shown);
    const QKeySequence key = QKeySequence::mnemonic(caption);
    // The old shortcut goes first, so a caption without a mnemonic leaves none active.
    delete shortcut_;
    shortcut_ = nullptr;
    if (!key.isEmpty()) {
        shortcut_ = new QShortcut(key, this);
        connect(shortcut_, &QShortcut::activated, this, &TLinkLabel::Accelerator);
    }
}

void TLinkLabel::SetFontName(const QString& name) { fontName_ = name; UpdateLook(); }
void TLinkLabel::SetFontSize(int points) { fontSize_ = points; UpdateLook(); }
void TLinkLabel::SetNormalColor(TColor colour) { normalColor_ = colour; UpdateLook(); }
void TLinkLabel::SetNormalStyle(TFontStyles style) { normalStyle_ = style; UpdateLook(); }
void TLinkLabel::SetHoverColor(TColor colour) { hoverColor_ = colour; UpdateLook(); }
void TLinkLabel::SetHoverStyle(TFontStyles style) { hoverStyle_ = style; UpdateLook(); }
void TLinkLabel::SetClickedColor(TColor colour) { clickedColor_ = colour; UpdateLook(); }
void TLinkLabel::SetClickedStyle(TFontStyles style) { clickedStyle_ = style; UpdateLook(); }

void TLinkLabel::ShowLook(TColor colour, TFontStyles style)
{
    QFont f(fontName_);
    if (fontSize_ > 0)
        f.setPointSize(fontSize_);
    f.setBold(style & fsBold);
    f.setItalic(style & fsItalic);
    f.setUnderline(style & fsUnderline);
    f.setStrikeOut(style & fsStrikeOut);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ToQColor(colour));
    setPalette(pal);
    shownColor_ = colour;
    shownStyle_ = style;
}

void TLinkLabel::UpdateLook()
{
    // Hover is tested first: a held button without the pointer over the label still gives the
    // normal look.
    if (!hover_)
        ShowLook(normalColor_, normalStyle_);
    else if (pressed_)
        ShowLook(clickedColor_, clickedStyle_);
    else
        ShowLook(hoverColor_, hoverStyle_);
}

void TLinkLabel::enterEvent(QEnterEvent* event) { hover_ = true; UpdateLook(); QLabel::enterEvent(event); }
void TLinkLabel::leaveEvent(QEvent* event) { hover_ = false; UpdateLook(); QLabel::leaveEvent(event); }

void TLinkLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed_ = true;
    UpdateLook();
    QLabel::mousePressEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Worked out before pressed_ is cleared. A release outside the label is no click.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        pressed_ = false;
    UpdateLook();
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

void TLinkLabel::Accelerator()
{
    // With nothing connected to clicked(), the key does not even flash the clicked look.
    if (!isEnabled() || !isSignalConnected(QMetaMethod::fromSignal(&TLinkLabel::clicked)))
        return;
    ShowLook(clickedColor_, clickedStyle_);
    if (!restore_) {
        restore_ = new QTimer(this);
        restore_->setInterval(300);
        connect(restore_, &QTimer::timeout, this, [this] {
            restore_->stop();
            UpdateLook();
        });
    }
    // Restarts the 300 ms if the key is pressed again meanwhile. The timer repeats by nature, so
    // its handler stops it before restoring the look that the flags then call for.
    restore_->start();
    emit clicked();
}
