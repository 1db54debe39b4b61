#pragma once
#include "core/controls/forms/ControlTypes.h"
#include "platform/gui/SystemColors.h"

#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

class QShortcut;
class QTimer;
class TVorlaneButtonAnimationManager;

// A skinned push button drawn from a strip of four state bands (normal, hot, pressed, disabled)
// with the caption and its shadow rendered into each band.
class TVorlaneButton : public QWidget {
    Q_OBJECT
public:
    enum State { Normal = 0, Hot = 1, Pressed = 2, Disabled = 3 };

    explicit TVorlaneButton(QWidget* parent = nullptr);
    ~TVorlaneButton() override;

    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result) { modalResult_ = result; }
    bool Cancel() const { return cancel_; }
    void SetCancel(bool cancel) { cancel_ = cancel; }
    bool Default() const { return default_; }
    void SetDefault(bool value);
    QString BitmapResourceName() const { return bitmapResourceName_; }
    void SetBitmapResourceName(const QString& name);
    // A state strip the program draws itself (four bands of one size, top to bottom), used in place
    // of a named bitmap; a null image goes back to the named bitmap.
    void SetStateBitmap(const QImage& strip);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    void SetFontColor(platform::TColor colour);
    void SetFontShadowColor(platform::TColor colour);
    void SetHotFontColor(platform::TColor colour);
    void SetHotFontShadowColor(platform::TColor colour);
    void SetActiveFontColor(platform::TColor colour);
    void SetActiveFontColorShadow(platform::TColor colour);
    void SetDisabledFontColor(platform::TColor colour);
    void SetDisabledFontColorShadow(platform::TColor colour);
    void SetTextMargin(int margin);
    void SetHotTextOffset(QPoint offset);
    void SetActiveTextOffset(QPoint offset);
    // Insets of the focus rectangle from the edges when it is not drawn around the text.
    void SetFocusedRectangle(QMargins insets);
    void SetFocusRectOnText(bool onText);
    void SetButtonFont(const QFont& font);

    TVorlaneButtonAnimationManager* AnimationManager() const { return manager_; }
    void SetAnimationManager(TVorlaneButtonAnimationManager* manager);

    bool CanStayDown() const { return canStayDown_; }
    void SetCanStayDown(bool value) { canStayDown_ = value; }
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int index) { groupIndex_ = index; }
    bool Down() const { return down_; }
    void SetDown(bool down);

    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    void SetFlashAlpha(int alpha);
    int FlashAlpha() const { return flashAlpha_; }

    // The state the button is in now, and the state band its picture shows.
    State CurrentState() const;
    State DisplayedState() const { return displayedState_; }
    const QImage& StateStrip() const { return strip_; }
    QRect TextRect(State state) const { return textRects_[state]; }

    // Builds the state strip again from the bitmap or the plain faces, with the caption.
    void RenderStates();
    // Draws the button as it looks now onto painter at (0, 0).
    void PaintTo(QPainter& painter);

    void Click();

    // Enter and Escape of a form: Enter clicks the active default button, Escape a Cancel
    // button. True when a button took the key.
    static bool DialogKey(QWidget* form, QKeyEvent* event);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TVorlaneButtonAnimationManager;
    void SetHot(bool hot);
    void UpdateShortcut();
    QImage Band(int state) const;

    TModalResult modalResult_ = mrNone;
    bool cancel_ = false;
    bool default_ = false;
    QString bitmapResourceName_;
    QImage stateBitmap_;
    QString caption_;
    TAlignment alignment_ = taCenter;
    platform::TColor fontColor_ = platform::clWhite;
    platform::TColor fontShadowColor_ = platform::clBlack;
    platform::TColor hotFontColor_ = platform::RGB(255, 255, 0);
    platform::TColor hotFontShadowColor_ = platform::clBlack;
    platform::TColor activeFontColor_ = platform::clWhite;
    platform::TColor activeFontColorShadow_ = platform::clBlack;
    platform::TColor disabledFontColor_ = platform::clBlack;
    platform::TColor disabledFontColorShadow_ = platform::clBlack;
    int textMargin_ = 0;
    QPoint hotTextOffset_{0, 0};
    QPoint activeTextOffset_{1, 1};
    QMargins focusedRectangle_{1, 1, 1, 1};
    bool focusRectOnText_ = true;
    QPointer<TVorlaneButtonAnimationManager> manager_;
    bool canStayDown_ = false;
    int groupIndex_ = 0;
    bool down_ = false;
    int tag_ = 0;

    QImage strip_;
    QRect textRects_[4];
    bool hot_ = false;
    bool pressed_ = false;
    bool spaceKey_ = false;
    bool defaultActive_ = false;
    State displayedState_ = Normal;
    qint64 lastHotChange_ = 0;
    int flashAlpha_ = 0;
    QShortcut* shortcut_ = nullptr;  // owned by the button
    QMetaObject::Connection focusWatch_;
};

// Fades the buttons it manages between their faces and sweeps a band of light across them
// when the mouse has rested for FlashInterval ms.
class TVorlaneButtonAnimationManager : public QObject {
    Q_OBJECT
public:
    explicit TVorlaneButtonAnimationManager(QObject* owner = nullptr);
    ~TVorlaneButtonAnimationManager() override;

    int FlashInterval = 10000;
    int FlashSpeed = 500;
    int FadeTime = 250;
    int FadeOutTime = 250;
    int MaxAlphaValue = 255;
    bool FlashEnabled = true;

    void AddButton(TVorlaneButton* button);
    void RemoveButton(TVorlaneButton* button);
    void StartFade(TVorlaneButton* button);
    void StopFade(TVorlaneButton* button);
    void ReleaseGroup(TVorlaneButton* button);
    bool IsFading(TVorlaneButton* button) const;

    // One animation step (the 20 ms timer calls it).
    void Tick();

    // Milliseconds of the animation clock; tests may put a clock of their own in its place.
    qint64 Now() const;
    void SetClock(std::function<qint64()> clock) { clock_ = std::move(clock); }
    void SetCursorSource(std::function<QPoint()> source) { cursor_ = std::move(source); }
    void RestartIdle() { lastActivity_ = Now(); }

private:
    QTimer* timer_;  // owned by the manager
    QList<QPointer<TVorlaneButton>> buttons_;
    QList<QPointer<TVorlaneButton>> fading_;
    qint64 lastActivity_ = 0;
    QPoint lastCursor_;
    std::function<qint64()> clock_;
    std::function<QPoint()> cursor_;
};
