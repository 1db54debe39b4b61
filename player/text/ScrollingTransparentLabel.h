#pragma once
// The player's ticker: a text that moves across a rectangle of the page at a given speed, with
// outline, shadow and background picture, over whatever the page shows behind it. Every
// distinct glyph group is rendered once into a small image; a step scrolls a back buffer in
// place and draws only the groups that come into view. The position depends on the time since
// the start, so a late step jumps rather than slows the text down.
//
// A step may run off the GUI thread (it draws only into the label's own images); presenting
// the frame on the window happens on the GUI thread (the updater's timer thread may put the
// last frame on the display itself).
#include "core/controls/items/WindowRegion.h"
#include "core/model/items/TextEffects.h"
#include "platform/machine/RealTimeThreads.h"
#include "player/text/UnicodeBreak.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QTimer;
class TInt64List;
class tScrollingTransparentLabel;

// The settings of one scrolling text box, filled by the page form.
struct tTextBoxData {
    int32_t direction = 0; // 0 the text moves left, 1 right, 2 up, 3 down
    int32_t speed = 0;     // pixels per 10 seconds
    int32_t loop = 0;      // start again right after the end
    tTextEffects effects;
    QString text;
    bool rightToLeft = false;
    uint8_t alignment = 0; // rows of vertical scrolling: 0 left, 1 right, 2 centre
    uint8_t layout = 0;    // band of horizontal scrolling: 0 top, 1 centre, 2 bottom
    QFont font;
    uint32_t fontColour = 0;
    int32_t left = 0, top = 0, width = 0, height = 0;
    QPointer<QWidget> parentWindow;
    bool regionOnParent = false; // shape the parent instead of the scrolling window
    // Text positions reported when they come into view, with the tag handed to the handler.
    std::unique_ptr<TInt64List> notifyList;
    int32_t notifyTag = 0;

    tTextBoxData();
    ~tTextBoxData();
};

// The image of one distinct glyph group.
struct tFontImageData {
    QRegion region; // the group's pixels in image coordinates (without a background picture)
    int32_t advance = 0;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    QImage pixels;
};

// One row of vertical scrolling: distinct-group indexes and where it starts in the sequence.
struct tWordwrapRow {
    std::vector<int> groups;
    int start = 0;
    int width = 0;
};

// The scrolling window: paints the last presented frame; clicks go to the page behind it.
class tScrollWindow : public QWidget {
public:
    explicit tScrollWindow(QWidget* parent);
    void SetFrame(const QImage& frame) { frame_ = frame; }
    const QImage& Frame() const { return frame_; }
    bool Showing() const { return showing_.load(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QImage frame_;
    std::atomic<bool> showing_{false};
};

class tScrollingTransparentLabel {
public:
    using tClock = std::function<qint64()>;
    // Label, text position, tag of the notify list.
    using tNotifyHandler = std::function<void(tScrollingTransparentLabel& label, qint64 position, int32_t tag)>;

    // Runs on the GUI thread: creates the window inside the parent. A null clock is the system's.
    tScrollingTransparentLabel(QWidget* parent, const QString& pictureFolder, bool runOwnTimer, tClock clock = {});
    ~tScrollingTransparentLabel();
    tScrollingTransparentLabel(const tScrollingTransparentLabel&) = delete;
    tScrollingTransparentLabel& operator=(const tScrollingTransparentLabel&) = delete;

    void SetLeft(int value);
    void SetTop(int value);
    void SetWidth(int value);
    void SetHeight(int value);
    int Width() const;
    int Height() const;

    void SetDirection(int32_t direction) { direction_ = direction & 0xFF; }
    void SetSpeed(int32_t speed) { speed_ = speed; }
    void SetLoop(int32_t loop) { loop_ = (loop & 0xFF) != 0; }
    void SetEffects(const tTextEffects& effects) { effects_ = effects; }
    void SetText(const QString& text) { text_ = text; }
    void SetRightToLeft(bool on) { rightToLeft_ = on; }
    void SetAlignment(uint8_t value) { alignment_ = value; }
    void SetLayout(uint8_t value) { layout_ = value; }
    void SetFont(const QFont& font, uint32_t colour);
    void SetRegionOnParent(bool on) { regionOnParent_ = on; }
    void SetNotifyList(std::unique_ptr<TInt64List> list, int32_t tag);
    void SetNotifyHandler(tNotifyHandler handler) { notifyHandler_ = std::move(handler); }

    // Works out the text, effects, margins, glyph images and buffers (GUI thread), then starts
    // the clock.
    void Prepare();
    // Moves the text to where the time since the start puts it; sets Changed when that made a
    // new frame.
    void Step();
    // The same for a given time of the label's clock: a caller that knows when the frame will
    // be shown (the next blank, a timer's deadline) steps to that time, so a late wake-up does
    // not show as uneven motion.
    void StepAt(qint64 time);
    // Steps to the given time only when the label's own timer is off.
    void StepIfIdle(qint64 time);
    // The clock starts again from now and the notifications are reset.
    void Restart();
    // GUI thread: shows the last frame, and its region when asked.
    void Present(bool redraw, bool applyRegion);

    bool Changed() const { return changed_.load(); }
    bool HasPicture() const { return effects_.pictureOn; }
    tScrollWindow* Window() const { return window_; }
    // The window shows (safe to ask from any thread).
    bool Showing() const { return window_ && window_->Showing(); }
    int stepCounter = 0; // used by the scroll updater

    // What the analysis and the preparation made (for checks and measurements).
    const TUnicodeBreak& Analysis() const { return analysis_; }
    const std::vector<tFontImageData>& GlyphImages() const { return images_; }
    const std::vector<tWordwrapRow>& Rows() const { return rows_; }
    const QString& PreparedText() const { return preparedText_; }
    const tTextEffects& WorkingEffects() const { return working_; }
    qint64 LastPosition() const { return lastPosition_; }
    // The last composed frame and the region that goes with it (nullopt: the whole rectangle).
    QImage LastFrame() const;
    tWindowRegion PendingRegion() const;

private:
    void RenderGlyphImages();
    void WrapRows(int width);
    void PrepareBackground();
    void FillBackground(const QRect& rect);
    void ScrollBack(int dx, int dy);
    void Blit(const tFontImageData& image, int x, int y);
    void DrawRow(const tWordwrapRow& row, int y);
    QPoint CopyOrigin() const;
    // The part of the back buffer, in window coordinates, that can come into view.
    QRect ClipRect() const;
    QPoint PictureOrigin() const;
    void ResetNotifications();
    void NotifyRange(int position, bool backward);
    void NotifyPosition(int position);
    qint64 Now() const;
    int SequenceCount() const { return int(analysis_.Sequence().size()); }

    tClock clock_;
    QPointer<tScrollWindow> window_;
    QPointer<QWidget> parent_;
    QTimer* ownTimer_ = nullptr;
    bool ownTimerEnabled_ = false;
    QString pictureFolder_;
    QFont font_;
    uint32_t fontColour_ = 0;
    bool rightToLeft_ = false;
    uint8_t alignment_ = 0, layout_ = 0;
    QString text_, preparedText_;
    tTextEffects effects_, working_;
    int32_t direction_ = 0, speed_ = 0;
    bool loop_ = false;
    bool regionOnParent_ = false;
    int marginLeft_ = 0, marginTop_ = 0, marginRight_ = 0, marginBottom_ = 0;
    qint64 startTime_ = 0;
    int windowWidth_ = 0, windowHeight_ = 0;
    TUnicodeBreak analysis_;
    qint64 lastPosition_ = -1;
    int nextIndex_ = 0;
    int writePosition_ = 0;
    std::vector<tFontImageData> images_;
    std::vector<tWordwrapRow> rows_;
    int gap_ = 0;
    int lineHeight_ = 0;
    int layoutOffset_ = 0;
    QImage back_;   // the back buffer, scrolled in place
    QImage screen_; // the composed frame
    QImage tile_;   // the background picture at window size, or null
    bool useTextRegion_ = true;
    QRegion textRegion_;
    uint32_t keyText_ = 0, keyFirst_ = 0xFFFFFFFF, keySecond_ = 0xFFFFFFFF, keyBackground_ = 0;
    std::atomic<bool> changed_{false};
    int lastProcessed_ = 0;
    int lastNotified_ = -1;
    tNotifyHandler notifyHandler_;
    std::unique_ptr<TInt64List> notifyList_;
    int32_t notifyTag_ = 0;

    // Guards what a step hands over to Present (a step may run on a real-time thread).
    mutable platform::PriorityInheritMutex frameLock_;
    QImage front_;
    tWindowRegion pending_;
    bool hasPending_ = false;
};

// Builds a label from a text box (GUI thread) and prepares it; the label takes over the notify list.
std::unique_ptr<tScrollingTransparentLabel> CreateScrollingLabel(tTextBoxData& box, const QString& pictureFolder,
                                                                 tScrollingTransparentLabel::tClock clock = {});

// Changes a colour by one unit of one channel; k counts the changes made to this colour.
uint32_t NextKeyColour(uint32_t colour, int& k);
