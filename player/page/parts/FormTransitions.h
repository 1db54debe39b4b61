#pragma once
// The cover that shows a page form with its transition: it lies over the whole form and paints the
// effect's frame for the time that has passed, then hides itself so the form's own controls show.
#include <QWidget>
#include <functional>

class QTimer;
namespace platform {
class TransitionEffect;
}

class TFormTransitions : public QWidget {
public:
    // The effect must be prepared and must outlive the cover's run; clock answers milliseconds.
    TFormTransitions(QWidget* form, platform::TransitionEffect& effect, int milliseconds,
                     std::function<qint64()> clock, std::function<void()> finished);
    ~TFormTransitions() override;

    // Covers the form and starts the frames, each drawn for the time it reaches the screen (one
    // frame of the display after it is painted).
    void Start();
    // Moves to the frame for the time now; at the end the cover hides and the finished call runs.
    void Step();
    // Ends the run at once (the new picture is what the form shows underneath).
    void Finish();
    bool Running() const { return running_; }
    // A cover lent by another window stays over it with the last frame once the run ends, so
    // that window never shows through while the page that follows is still being put on screen.
    void SetKeepLastFrame(bool keep) { keepLastFrame_ = keep; }
    double Progress() const { return progress_; }
    // The time between two frames, in milliseconds: one refresh of the form's display.
    int FrameMilliseconds() const;

protected:
    double ProgressAt(qint64 elapsed) const;
    void paintEvent(QPaintEvent* event) override;
    // Follows the form's size, should the form be fitted to its display after the show.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    platform::TransitionEffect* effect_;
    std::function<qint64()> clock_;
    std::function<void()> finished_;
    QTimer* frameTimer_;
    qint64 started_ = 0;
    int milliseconds_;
    double progress_ = 0.0;
    bool running_ = false;
    bool keepLastFrame_ = false;
};
