/*
 * Answers the application's tooltip requests with a black window of its own in place of Qt's. A
 * filter on the application object sees each event first: for a tip it measures the text, places
 * the rectangle by the mouse pointer, shows the window and starts a timer that hides it. One
 * window serves all widgets, made at the first tip that has text. Measuring and painting must use
 * the same font and flags, or the text would no longer fit its window.
 */
#include "editor/library/CustomHintWindow.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int kTextFlags = Qt::TextWordWrap;  // and no "&" mnemonic handling: Qt draws "&" as is
constexpr int kHidePauseMs = 2500 * 4;        // long hints stay up for a while, as tooltips do

// Catches every tooltip request of the application and answers it with the hint window.
class HintFilter : public QObject {
public:
    using QObject::QObject;
    // The window has no parent that would delete it, so the filter does; the QPointer makes this
    // harmless when no tip was ever shown.
    ~HintFilter() override { delete window_; }

    TCustomHintWindow* window() const { return window_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ToolTip: {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (!widget || !widget->isWidgetType())
                return false;
            const QString text = widget->toolTip();
            if (text.isEmpty()) {
                hide();
                return true;
            }
            show(widget, static_cast<QHelpEvent*>(event)->globalPos(), text);
            return true;
        }
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            // Only the widget whose tip is showing takes it down, and returning false still lets
            // the event reach its widget.
            if (watched == owner_)
                hide();
            return false;
        default:
            return false;
        }
    }

private:
    void show(QWidget* widget, const QPoint& at, const QString& text)
    {
        if (!window_) {
            window_ = new TCustomHintWindow;  // owned by the filter
            timer_ = new QTimer(this);
            timer_->setSingleShot(true);
            connect(timer_, &QTimer::timeout, this, [this] { hide(); });
        }
        owner_ = widget;
        QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
        const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        QRect r = window_->CalcHintRect(work.width(), text);
        // Below the mouse pointer, kept on the screen.
        r.moveTopLeft(at + QPoint(0, 20));
        if (r.right() > work.right())
            r.moveRight(work.right());
        // With no room below, the tip goes above the pointer: with the work area ending at 1079
        // and the pointer at 1070, a 20-pixel tip would start at 1090, so its bottom moves to
        // 1066.
        if (r.bottom() > work.bottom())
            r.moveBottom(at.y() - 4);
        window_->ActivateHint(r, text);
        // Starting a running timer restarts it, so a new tip gets its full 10000 ms.
        timer_->start(kHidePauseMs);
    }
    void hide()
    {
        if (window_)
            window_->hide();
        owner_ = nullptr;
    }

    // Both pointers turn null when their widget is destroyed, so no stale address is compared or
    // shown.
    QPointer<TCustomHintWindow> window_;
    QPointer<QWidget> owner_;
    QTimer* timer_ = nullptr;  // owned by the filter
};

QPointer<HintFilter>& Filter()
{
    static QPointer<HintFilter> filter;
    return filter;
}

}  // namespace

TCustomHintWindow::TCustomHintWindow(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
}

QRect TCustomHintWindow::CalcHintRect(int maxWidth, const QString& hint) const
{
    // The height of 0 is no limit: only the width makes the text wrap. A text of 100 by 16 gives a
    // window of 110 by 20.
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, maxWidth, 0), kTextFlags, hint);
    return QRect(0, 0, text.width() + 10, text.height() + 4);
}

void TCustomHintWindow::ActivateHint(const QRect& rect, const QString& hint)
{
    hint_ = hint;
    setGeometry(rect);
    show();
    raise();
    // A window already visible at the same size would otherwise keep the old text on screen.
    update();
}

void TCustomHintWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The window's shape leaves out its outermost pixel all round.
    setMask(QRegion(rect().adjusted(1, 1, -1, -1)));
}

void TCustomHintWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    painter.fillRect(client, Qt::black);
    painter.setPen(Qt::white);
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, client.width(), 0), kTextFlags, hint_);
    // For a 110 by 20 window and a text of 100 by 16 the text starts at (5, 0), two pixels above
    // the exact middle.
    const QRect place(QPoint(client.width() / 2 - text.width() / 2, client.height() / 2 - text.height() / 2 - 2),
                      client.bottomRight());
    painter.drawText(place, kTextFlags, hint_);
}

void InstallCustomHintWindow()
{
    // A second call changes nothing, as two filters would be redundant; without an application
    // there is nothing to filter.
    if (Filter() || !qApp)
        return;
    Filter() = new HintFilter(qApp);  // owned by the application
    qApp->installEventFilter(Filter());
}

TCustomHintWindow* CurrentHintWindow()
{
    // Once a tip has been shown this returns the window even while it is hidden, so callers must
    // ask isVisible().
    return Filter() ? Filter()->window() : nullptr;
}
