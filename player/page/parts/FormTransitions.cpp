#include "player/page/parts/FormTransitions.h"
#include "platform/transitions/TransitionEffect.h"
#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
// One frame of the display the form shows on (60 Hz when it does not say); the frame drawn is
// chosen by the clock, not by the tick count.
int FrameInterval(const QWidget* form)
{
    const QScreen* screen = form ? form->screen() : nullptr;
    const double hertz = screen && screen->refreshRate() >= 20 ? screen->refreshRate() : 60.0;
    return std::max(1, int(std::lround(1000.0 / hertz)));
}
}  // namespace

TFormTransitions::TFormTransitions(QWidget* form, platform::TransitionEffect& effect, int milliseconds,
                                   std::function<qint64()> clock, std::function<void()> finished)
    : QWidget(form), effect_(&effect), clock_(std::move(clock)), finished_(std::move(finished)),
      frameTimer_(new QTimer(this)), milliseconds_(std::max(1, milliseconds))
{
    // Every pixel is painted each frame: nothing underneath needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A precise timer: a coarse one may drift by a twentieth of its interval from tick to tick.
    frameTimer_->setTimerType(Qt::PreciseTimer);
    frameTimer_->setInterval(FrameInterval(form));
    connect(frameTimer_, &QTimer::timeout, this, [this] { Step(); });
    if (form)
        form->installEventFilter(this);
    hide();
}

TFormTransitions::~TFormTransitions() = default;

int TFormTransitions::FrameMilliseconds() const
{
    return frameTimer_->interval();
}

void TFormTransitions::Start()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    started_ = clock_();
    progress_ = ProgressAt(0);
    running_ = true;
    raise();
    show();
    frameTimer_->start();
}

void TFormTransitions::Step()
{
    if (!running_)
        return;
    const qint64 elapsed = clock_() - started_;
    if (elapsed >= milliseconds_) {
        Finish();
        return;
    }
    progress_ = ProgressAt(elapsed);
    update();
}

double TFormTransitions::ProgressAt(qint64 elapsed) const
{
    // A frame painted now reaches the screen at the display's next refresh, so it is drawn for
    // that time: the first frame then already moves (a frame at progress 0 would only repeat the
    // old page, which is on screen anyway) and the last one shows the new page whole.
    return std::clamp(double(elapsed + FrameMilliseconds()) / milliseconds_, 0.0, 1.0);
}

void TFormTransitions::Finish()
{
    if (!running_)
        return;
    running_ = false;
    progress_ = 1.0;
    frameTimer_->stop();
    if (keepLastFrame_)
        update();
    else
        hide();
    if (finished_)
        finished_();
}

bool TFormTransitions::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == parentWidget())
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void TFormTransitions::paintEvent(QPaintEvent*)
{
    if (!running_ && !keepLastFrame_)
        return;
    // The frame is drawn only when it is painted, so frames that no screen update asks for cost nothing.
    const QImage& frame = effect_->RenderFrame(progress_);
    if (frame.isNull())
        return;
    QPainter painter(this);
    if (frame.size() == size())
        painter.drawImage(0, 0, frame);
    else
        painter.drawImage(rect(), frame);
}
