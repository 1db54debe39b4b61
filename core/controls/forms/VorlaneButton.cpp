/*
 * Draws a push button from a strip of four stacked faces and turns mouse, space, mnemonic, Enter
 * and Escape into clicks, while a manager animates the buttons given to it. RenderStates bakes the
 * faces and captions into strip_, and PaintTo then copies or blends bands of it according to
 * CurrentState, so a change of look has to render again before it shows. Entering or leaving
 * stamps lastHotChange_ and puts the button on the manager's fading list. Tick repaints that list,
 * and PaintTo works out the progress from the manager's clock and takes the button off when its
 * fade is over. Every way of clicking ends in Click.
 */
#include "core/controls/forms/VorlaneButton.h"

#include "core/controls/forms/BitmapResources.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {

// The relative luminance and contrast ratio of the web's accessibility guidelines (WCAG 2).
double Luminance(const QColor& c)
{
    // Undoes the sRGB gamma of a channel in 0 to 1; the short linear piece covers the darkest
    // values.
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The order of the two colours does not matter: the lighter one always goes on top, so the result
// runs from 1 (equal) to 21 (black and white).
double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Ordinary text reads at 4.5:1; a little more covers the letters' soft edges.
constexpr double kReadableContrast = 4.8;

// The colour itself when it reads on ground, else the least mix of it with white (or black, on a
// light ground) that does.
QColor ReadableOn(const QColor& colour, const QColor& ground)
{
    if (Contrast(colour, ground) >= kReadableContrast)
        return colour;
    // The end with the higher contrast is the one the mix can gain most from. White on silver
    // (192) has only about 1.8, while black has about 11.5, so the caption is darkened.
    const QColor towards = Contrast(Qt::white, ground) >= Contrast(Qt::black, ground) ? QColor(Qt::white) : QColor(Qt::black);
    // Steps of 5 percent. White on silver gives grey 77 at step 14, with a contrast near 4.65, and
    // grey 64 at step 15, near 5.7, which is returned.
    for (int step = 1; step <= 20; ++step) {
        const double t = step / 20.0;
        const QColor mixed(int(std::lround(colour.red() + (towards.red() - colour.red()) * t)),
                           int(std::lround(colour.green() + (towards.green() - colour.green()) * t)),
                           int(std::lround(colour.blue() + (towards.blue() - colour.blue()) * t)));
        if (Contrast(mixed, ground) >= kReadableContrast)
            return mixed;
    }
    return towards;
}

// Plain mean of the red, green and blue channels, with alpha left out. The area must lie within
// the image, so the caller clips it first; an empty area gives black instead of a division by
// zero.
QColor AverageColour(const QImage& image, const QRect& area)
{
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.red(), g += c.green(), b += c.blue();
            ++n;
        }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor(Qt::black);
}

qint64 MonotonicMs()
{
    // Started by the first call and shared by the buttons and managers without a clock of their
    // own, so their times can be compared. It does not jump when the system time is set.
    static QElapsedTimer clock = [] { QElapsedTimer t; t.start(); return t; }();
    return clock.elapsed();
}
}  // namespace

TVorlaneButton::TVorlaneButton(QWidget* parent) : QWidget(parent)
{
    // The size has to be set before RenderStates at the end, because the plain faces are made as
    // large as the widget.
    resize(80, 25);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Not opaque: the faces' rounded corners let what lies behind the button show through.
    QFont f(QStringLiteral("Tahoma"), 8);
    setFont(f);
    // Each button watches the focus of the whole application, since the default button must learn
    // of changes between other widgets. Focus in a line edit, or nowhere, leaves it active; focus
    // in another button of this class makes it inactive.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The default button answers Enter unless another button holds the focus.
        const bool active = now == this || (default_ && !qobject_cast<TVorlaneButton*>(now));
        if (active != defaultActive_) {
            defaultActive_ = active;
            update();
        }
    });
    RenderStates();
}

TVorlaneButton::~TVorlaneButton()
{
    // ~QWidget moves the focus away from a focused button and reports it; by then this is no
    // button any more, so the report must not reach it.
    disconnect(focusWatch_);
    // The manager keeps pointers to the button in two lists, and RemoveButton clears both.
    if (manager_)
        manager_->RemoveButton(this);
}

// Works out defaultActive_ at once by the rule of the focus watch, which would otherwise not run
// until the focus next moves.
void TVorlaneButton::SetDefault(bool value)
{
    default_ = value;
    QWidget* f = QApplication::focusWidget();
    defaultActive_ = f == this || (default_ && !qobject_cast<TVorlaneButton*>(f));
}

// The setters below store a value that is baked into the strip, so they render all four bands
// again. Setting several costs one rendering each.
void TVorlaneButton::SetBitmapResourceName(const QString& name) { bitmapResourceName_ = name; RenderStates(); }
void TVorlaneButton::SetStateBitmap(const QImage& strip) { stateBitmap_ = strip; RenderStates(); }
void TVorlaneButton::SetCaption(const QString& caption) { caption_ = caption; UpdateShortcut(); RenderStates(); }
void TVorlaneButton::SetAlignment(TAlignment alignment) { alignment_ = alignment; RenderStates(); }
void TVorlaneButton::SetFontColor(TColor colour) { fontColor_ = colour; RenderStates(); }
void TVorlaneButton::SetFontShadowColor(TColor colour) { fontShadowColor_ = colour; RenderStates(); }
void TVorlaneButton::SetHotFontColor(TColor colour) { hotFontColor_ = colour; RenderStates(); }
void TVorlaneButton::SetHotFontShadowColor(TColor colour) { hotFontShadowColor_ = colour; RenderStates(); }
void TVorlaneButton::SetActiveFontColor(TColor colour) { activeFontColor_ = colour; RenderStates(); }
void TVorlaneButton::SetActiveFontColorShadow(TColor colour) { activeFontColorShadow_ = colour; RenderStates(); }
void TVorlaneButton::SetDisabledFontColor(TColor colour) { disabledFontColor_ = colour; RenderStates(); }
void TVorlaneButton::SetDisabledFontColorShadow(TColor colour) { disabledFontColorShadow_ = colour; RenderStates(); }
void TVorlaneButton::SetTextMargin(int margin) { textMargin_ = margin; RenderStates(); }
void TVorlaneButton::SetHotTextOffset(QPoint offset) { hotTextOffset_ = offset; RenderStates(); }
void TVorlaneButton::SetActiveTextOffset(QPoint offset) { activeTextOffset_ = offset; RenderStates(); }
void TVorlaneButton::SetFocusedRectangle(QMargins insets) { focusedRectangle_ = insets; RenderStates(); }
// A repaint is enough here: the focus rectangle is drawn by PaintTo, and textRects_ is filled
// whichever way this flag stands.
void TVorlaneButton::SetFocusRectOnText(bool onText) { focusRectOnText_ = onText; update(); }
void TVorlaneButton::SetButtonFont(const QFont& font) { setFont(font); RenderStates(); }

void TVorlaneButton::SetAnimationManager(TVorlaneButtonAnimationManager* manager)
{
    if (manager_ == manager)
        return;
    // Leaving the old manager also takes the button off its fading list, so it is not repainted by
    // two timers.
    if (manager_)
        manager_->RemoveButton(this);
    manager_ = manager;
    if (manager_)
        manager_->AddButton(this);
}

// down_ must be set before ReleaseGroup, which does nothing for a button that is up. The others
// are released through SetDown(false), which does not call ReleaseGroup again, so the calls end
// there.
void TVorlaneButton::SetDown(bool down)
{
    down_ = down;
    update();
    if (down_ && manager_)
        manager_->ReleaseGroup(this);
}

void TVorlaneButton::SetFlashAlpha(int alpha)
{
    flashAlpha_ = alpha;
    update();
}

// The order of the tests is the priority: disabled beats down, and down beats the pointer.
// pressed_ counts only together with hot_ or spaceKey_, so the space key can show the pressed face
// while the pointer is elsewhere.
TVorlaneButton::State TVorlaneButton::CurrentState() const
{
    if (!isEnabled())
        return Disabled;
    if (down_)
        return Pressed;
    if (hot_ || spaceKey_)
        return pressed_ ? Pressed : Hot;
    return Normal;
}

// Builds a complete new strip from the picture sources and replaces strip_ at the end. It starts
// from the bare picture each time, so captions do not pile up on one another. A drawn strip goes
// before a named bitmap, and plain faces are used when neither gives an image.
void TVorlaneButton::RenderStates()
{
    QImage strip;
    if (!stateBitmap_.isNull())
        strip = stateBitmap_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    else if (!bitmapResourceName_.isEmpty())
        strip = LoadBitmapResource(bitmapResourceName_).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (strip.isNull()) {
        // Without a picture: plain faces, silver, white, white and grey.
        const int w = std::max(1, width()), h = std::max(1, height());
        strip = QImage(w, 4 * h, QImage::Format_ARGB32_Premultiplied);
        const QColor faces[4] = {ToQColor(clSilver), ToQColor(clWhite), ToQColor(clWhite), ToQColor(clGray)};
        for (int k = 0; k < 4; ++k)
            for (int y = k * h; y < (k + 1) * h; ++y)
                std::fill_n(reinterpret_cast<QRgb*>(strip.scanLine(y)), w, faces[k].rgba());
    }
    // A height that is not a multiple of four leaves up to three rows at the bottom outside the
    // bands.
    const int band = strip.height() / 4;
    const int w = strip.width();
    QRect r;
    int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    switch (alignment_) {
    case taLeftJustify: r = QRect(textMargin_, 0, w - textMargin_, band); flags |= Qt::AlignLeft; break;
    case taRightJustify: r = QRect(0, 0, w - textMargin_, band); flags |= Qt::AlignRight; break;
    default: r = QRect(0, 0, w, band); flags |= Qt::AlignHCenter; break;
    }
    QPainter p(&strip);
    p.setFont(font());
    const QFontMetrics fm(font());
    // A caption too wide for its rectangle ends in an ellipsis; the mnemonic flag keeps the
    // ampersand from counting as width.
    const QString text = fm.elidedText(caption_, Qt::ElideRight, r.width(), Qt::TextShowMnemonic);
    QString plain = text;
    // Takes out the ampersands that are not drawn, to measure what is seen: "&OK" becomes "OK" and
    // "A&&B" becomes "A&B".
    plain.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    const int textW = fm.horizontalAdvance(plain), textH = fm.height();
    // Moves the text rectangle of the first band into each band, with the hot and pressed offsets
    // added. The order here and in the two colour tables must match the State enum.
    const QPoint offsets[4] = {{0, 0}, {hotTextOffset_.x(), band + hotTextOffset_.y()},
                               {activeTextOffset_.x(), 2 * band + activeTextOffset_.y()}, {0, 3 * band}};
    const TColor shadows[4] = {fontShadowColor_, hotFontShadowColor_, activeFontColorShadow_, disabledFontColorShadow_};
    const TColor colours[4] = {fontColor_, hotFontColor_, activeFontColor_, disabledFontColor_};
    for (int k = 0; k < 4; ++k) {
        const QRect moved = r.translated(offsets[k]);
        if (!caption_.isEmpty()) {
            // The caption of a state that can be read (all but Disabled) is made to read against
            // the face beneath it: a hot or pressed colour too close to its face is taken towards
            // white (or black on a light face) until it does.
            QColor colour = ToQColor(colours[k]);
            // The face is measured before the shadow is drawn, so the average holds no text of
            // this band. Clipping to the strip keeps pixelColor within the image when an offset
            // pushes the text over the edge.
            if (k != Disabled)
                colour = ReadableOn(colour, AverageColour(strip, p.boundingRect(moved, flags, text) & strip.rect()));
            p.setPen(ToQColor(shadows[k]));
            // The shadow goes one pixel right and down, and first, so that the caption covers it
            // where they overlap.
            p.drawText(moved.translated(1, 1), flags, text);
            p.setPen(colour);
            p.drawText(moved, flags, text);
        }
        // Where the focus rectangle goes around the text, in the band's own coordinates.
        const QRect local = r.translated(offsets[k].x(), offsets[k].y() - k * band);
        // QRect::center() rounds down because right and bottom are the last pixels inside, hence
        // the + 1. For a band 120 wide and a centred text of 20, center().x() is 59, left becomes
        // 49 and right 72, so the rectangle covers columns 49 to 71 around the text.
        const int top = local.center().y() + 1 - textH / 2 - 1;
        int left, right;
        switch (alignment_) {
        case taLeftJustify: left = local.left() - 1; right = local.left() + textW + 1; break;
        case taRightJustify: left = local.right() + 1 - textW - 1; right = local.right() + 1 + 2; break;
        default: left = local.center().x() + 1 - textW / 2 - 1; right = left + textW + 3; break;
        }
        textRects_[k] = QRect(QPoint(left, top), QPoint(right - 1, top + textH + 3 - 1));
    }
    p.end();
    strip_ = strip;
    update();
}

// Cuts one face out of the strip as an image of its own; state is the band's index from the top.
QImage TVorlaneButton::Band(int state) const
{
    const int band = strip_.height() / 4;
    return strip_.copy(0, state * band, strip_.width(), band);
}

// Composes the button in an image of one band's size and then draws that unscaled. It also moves
// the animation on: displayedState_ is the face last settled on, and differs from the current
// state while a fade runs. Calling it may therefore change displayedState_ and end a fade.
void TVorlaneButton::PaintTo(QPainter& painter)
{
    const State state = CurrentState();
    QImage work(strip_.width(), strip_.height() / 4, QImage::Format_ARGB32_Premultiplied);
    work.fill(Qt::transparent);
    QPainter p(&work);
    // Draws the normal face over another with the given opacity: 255 shows only the normal face
    // where it is opaque, 0 only the one under it.
    auto blendOver = [&](int under, int alpha) {
        p.drawImage(0, 0, Band(under));
        p.setOpacity(alpha / 255.0);
        p.drawImage(0, 0, Band(Normal));
        p.setOpacity(1.0);
    };
    // Without a manager there is no clock to fade by, and a disabled button changes at once, so
    // the face is switched directly.
    if (!manager_ || state == Disabled) {
        displayedState_ = state;
        p.drawImage(0, 0, Band(state));
    } else {
        // A press shows without a fade, by making the shown face equal to the state before they
        // are compared.
        if (pressed_)
            displayedState_ = state;
        const qint64 now = manager_->Now();
        if (state != displayedState_) {
            if (displayedState_ == Normal && state == Hot) {
                // Progress from 0 to 255 over FadeTime. With 250 ms, 125 ms gives 127 and a normal
                // face at opacity 128; 250 ms gives 255, still a blend, and 251 ms gives 256,
                // which ends the fade. The bounds cover a clock set back and a time of zero.
                const qint64 t = std::max<qint64>(0, (now - lastHotChange_) * 255 / std::max(1, manager_->FadeTime));
                if (t < 256) {
                    blendOver(Hot, static_cast<int>(255 - t));
                } else {
                    displayedState_ = Hot;
                    manager_->StopFade(this);
                    p.drawImage(0, 0, Band(Hot));
                }
            } else if (state != Normal) {
                // Changes to Pressed, and from Pressed back to Hot, are cut rather than faded.
                displayedState_ = state;
                p.drawImage(0, 0, Band(state));
            } else {
                const qint64 t = std::max<qint64>(0, (now - lastHotChange_) * 255 / std::max(1, manager_->FadeOutTime));
                if (t < 256) {
                    // The way out runs in the other direction: the normal face grows over the face
                    // shown last, which may be Hot or Pressed.
                    blendOver(displayedState_, static_cast<int>(t));
                } else {
                    displayedState_ = Normal;
                    manager_->StopFade(this);
                    p.drawImage(0, 0, Band(Normal));
                }
            }
        } else if (state == Normal && flashAlpha_ >= 1) {
            // The sweep of light shows the hot face through the normal one, and only on a button
            // at rest; the other states ignore flashAlpha_.
            blendOver(Hot, 255 - flashAlpha_);
        } else {
            p.drawImage(0, 0, Band(state));
        }
    }
    if (hasFocus()) {
        const QRect fr = focusRectOnText_
                             ? textRects_[state]
                             : QRect(QPoint(focusedRectangle_.left(), focusedRectangle_.top()),
                                     QPoint(work.width() - focusedRectangle_.right() - 1,
                                            work.height() - focusedRectangle_.bottom() - 1));
        QPen pen(ToQColor(fontColor_), 1, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A pen one pixel wide draws a rectangle one pixel larger than its size, so it is shrunk
        // to stay within fr.
        p.drawRect(fr.adjusted(0, 0, -1, -1));
    }
    p.end();
    painter.drawImage(0, 0, work);
}

void TVorlaneButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintTo(p);
}

// The time must come from the clock that PaintTo reads. With a manager the repaint is left to its
// next Tick; without one it is asked for here.
void TVorlaneButton::SetHot(bool hot)
{
    hot_ = hot;
    lastHotChange_ = manager_ ? manager_->Now() : MonotonicMs();
    if (manager_)
        manager_->StartFade(this);
    else
        update();
}

void TVorlaneButton::enterEvent(QEnterEvent*) { SetHot(true); }
void TVorlaneButton::leaveEvent(QEvent*) { SetHot(false); }

void TVorlaneButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    // A button that takes no focus (a tool bar's) leaves it where the user is typing.
    if (focusPolicy() & Qt::ClickFocus)
        setFocus(Qt::MouseFocusReason);
    update();
}

void TVorlaneButton::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    const bool wasPressed = pressed_ && event->button() == Qt::LeftButton;
    // Cleared before Click, so the slots of clicked find the button no longer held.
    if (event->button() == Qt::LeftButton)
        pressed_ = false;
    update();
    // Released over the button: a click, as with any push button.
    if (wasPressed && rect().contains(event->position().toPoint()))
        Click();
}

void TVorlaneButton::keyPressEvent(QKeyEvent* event)
{
    // Repeats of a held key are left out, so holding space counts as one press. The click waits
    // for the release.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        pressed_ = spaceKey_ = true;
        update();
        return;
    }
    // Enter and Escape belong to the form.
    event->ignore();
}

void TVorlaneButton::keyReleaseEvent(QKeyEvent* event)
{
    // spaceKey_ makes sure the press was made here: a space pressed in another widget and released
    // in this one does not click.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && spaceKey_) {
        pressed_ = spaceKey_ = false;
        update();
        Click();
        return;
    }
    event->ignore();
}

void TVorlaneButton::focusInEvent(QFocusEvent*) { defaultActive_ = true; update(); }
void TVorlaneButton::focusOutEvent(QFocusEvent*) { update(); }

void TVorlaneButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
    else if (event->type() == QEvent::FontChange)
        RenderStates();
}

// Only the plain faces follow the widget's size. A strip from a picture keeps its own, so a resize
// need not render it again.
void TVorlaneButton::resizeEvent(QResizeEvent*)
{
    if ((bitmapResourceName_.isEmpty() && stateBitmap_.isNull()) || strip_.isNull())
        RenderStates();
}

// Keeps one shortcut in step with the caption, such as Alt+L for "&Login", and removes it when the
// caption has no mnemonic. The connection is made only on creation; connecting on every change of
// caption would click several times for one key.
void TVorlaneButton::UpdateShortcut()
{
    const QKeySequence key = QKeySequence::mnemonic(caption_);
    if (key.isEmpty()) {
        delete shortcut_;
        shortcut_ = nullptr;
        return;
    }
    if (!shortcut_) {
        shortcut_ = new QShortcut(this);
        shortcut_->setContext(Qt::WindowShortcut);
        connect(shortcut_, &QShortcut::activated, this, [this] {
            if (isVisible() && isEnabled())
                Click();
        });
    }
    shortcut_->setKey(key);
}

// The dialog gets its result first, then the down state toggles, and clicked comes last, so slots
// read the new Down(). A result of mrNone, or a window that is no QDialog, closes nothing.
void TVorlaneButton::Click()
{
    if (modalResult_ != mrNone) {
        if (auto* dialog = qobject_cast<QDialog*>(window()))
            dialog->done(modalResult_);
    }
    if (canStayDown_)
        SetDown(!down_);
    emit clicked();
}

bool TVorlaneButton::DialogKey(QWidget* form, QKeyEvent* event)
{
    // The keypad modifier is not among these, so Enter on the number pad works as well.
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return false;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool escape = event->key() == Qt::Key_Escape;
    if (!enter && !escape)
        return false;
    // The first visible, enabled match in the order of findChildren wins. The search stops after
    // its click, so buttons the slots may have deleted are not touched.
    for (TVorlaneButton* b : form->findChildren<TVorlaneButton*>()) {
        if (!b->isVisible() || !b->isEnabled())
            continue;
        if ((enter && b->defaultActive_) || (escape && b->cancel_)) {
            b->Click();
            return true;
        }
    }
    return false;
}

TVorlaneButtonAnimationManager::TVorlaneButtonAnimationManager(QObject* owner)
    : QObject(owner), timer_(new QTimer(this))
{
    lastActivity_ = Now();
    lastCursor_ = cursor_ ? cursor_() : QCursor::pos();
    timer_->setInterval(20);
    // The timer rests during a step, so the 20 ms count from the end of one step to the start of
    // the next and slow painting cannot pile up steps.
    connect(timer_, &QTimer::timeout, this, [this] {
        timer_->stop();
        Tick();
        timer_->start();
    });
    timer_->start();
}

// Buttons may outlive their manager; without one they go back to switching faces at once.
TVorlaneButtonAnimationManager::~TVorlaneButtonAnimationManager()
{
    for (const auto& b : buttons_)
        if (b)
            b->manager_ = nullptr;
}

qint64 TVorlaneButtonAnimationManager::Now() const
{
    return clock_ ? clock_() : MonotonicMs();
}

void TVorlaneButtonAnimationManager::AddButton(TVorlaneButton* button)
{
    if (button && !buttons_.contains(button))
        buttons_.append(button);
}

void TVorlaneButtonAnimationManager::RemoveButton(TVorlaneButton* button)
{
    buttons_.removeAll(button);
    fading_.removeAll(button);
}

void TVorlaneButtonAnimationManager::StartFade(TVorlaneButton* button)
{
    if (button && !fading_.contains(button))
        fading_.append(button);
}

void TVorlaneButtonAnimationManager::StopFade(TVorlaneButton* button)
{
    fading_.removeAll(button);
}

bool TVorlaneButtonAnimationManager::IsFading(TVorlaneButton* button) const
{
    return fading_.contains(button);
}

// Releases the other down buttons with the same group index. The groups reach no further than this
// manager's own buttons, and index 0, the default, is a group like the rest.
void TVorlaneButtonAnimationManager::ReleaseGroup(TVorlaneButton* button)
{
    if (!button || !button->Down())
        return;
    for (const auto& b : buttons_)
        if (b && b != button && b->GroupIndex() == button->GroupIndex() && b->Down())
            b->SetDown(false);
}

void TVorlaneButtonAnimationManager::Tick()
{
    // Works on a copy, because repaint leads to PaintTo, which may call StopFade and change
    // fading_ during the loop.
    const auto fading = fading_;
    for (const auto& b : fading)
        if (b)
            b->repaint();

    const qint64 now = Now();
    // While waiting for the idle time, a pointer that moved more than 2 pixels on either axis
    // starts the wait again. Once a sweep runs the pointer is not looked at, so the sweep goes on
    // to its end.
    if (!FlashEnabled || (FlashInterval >= 0 && now - lastActivity_ < FlashInterval)) {
        const QPoint pos = cursor_ ? cursor_() : QCursor::pos();
        if (std::abs(pos.x() - lastCursor_.x()) > 2 || std::abs(pos.y() - lastCursor_.y()) > 2) {
            lastCursor_ = pos;
            lastActivity_ = now;
        }
        return;
    }
    auto* owner = qobject_cast<QWidget*>(parent());
    if (buttons_.isEmpty() || !owner) {
        lastActivity_ = now;
        return;
    }
    const qint64 d = owner->width() + 512;
    // Position of the light relative to the owner's left edge. It starts 256 pixels before it and
    // covers d pixels in FlashSpeed ms. For a width of 400, d is 912, and 239 ms gives 435 - 256 =
    // 179.
    const qint64 f = (now - lastActivity_ - FlashInterval) * d / std::max(1, FlashSpeed) - 256;
    if (f > d) {
        // The sweep has left the owner: the light is put out on all buttons and a new idle wait
        // begins.
        for (const auto& b : buttons_)
            if (b)
                b->SetFlashAlpha(0);
        lastActivity_ = now;
        return;
    }
    const int sweepX = owner->mapToGlobal(QPoint(0, 0)).x() + static_cast<int>(f);
    for (const auto& b : buttons_) {
        if (!b)
            continue;
        // Distance of the light from the button's right edge in screen coordinates, so buttons in
        // nested widgets line up. Brightness falls by one per pixel and is 0 from 255 pixels on;
        // at the edge itself it is 255 * 255 / 256 = 254.
        const int g = sweepX - b->mapToGlobal(QPoint(b->width(), 0)).x();
        const int alpha = std::max(0, std::min(255, 255 - std::abs(g))) * MaxAlphaValue / 256;
        b->SetFlashAlpha(alpha);
    }
}
