#include "plugins/slidane/SlidePlayback.h"

#include "platform/transitions/TransitionEffect.h"
#include "platform/win/MessageWindow.h"

#include <QTimer>

namespace slidane {

std::recursive_mutex& SlideChangeLock()
{
    static std::recursive_mutex lock;
    return lock;
}

TPlayback::TPlayback(QWidget* owner, bool editMode) : QWidget(owner), editMode_(editMode) {}

TPlayback::~TPlayback() = default;

void TPlayback::SetCommandCallback(VlnCommandCallbackA callback, std::int32_t handle)
{
    callback_ = callback;
    handle_ = handle;
}

win::HWND TPlayback::PlaybackWindow() const
{
    return window_ ? window_->Handle() : 0;
}

void TPlayback::SetSize(int width, int height, bool realign) {}
void TPlayback::Play() {}
void TPlayback::Stop() {}
void TPlayback::ShowNextSlide(int index) {}
void TPlayback::MarkFinished() {}
void TPlayback::GraphComplete() {}
void TPlayback::ReportToHost(const QByteArray& command, const QByteArray& value) {}
void TPlayback::ReportMediaState(const QString& name, bool shown) {}
win::LRESULT TPlayback::WMCopyData(const win::COPYDATASTRUCT& data)
{
    return 0;
}
void TPlayback::ShowEditPreview() {}
void TPlayback::FreeMedia(QPointer<QWidget>& control, bool stopFirst) {}
void TPlayback::TimerTick() {}
void TPlayback::SetSeeThrough(bool seeThrough) {}
QWidget* TPlayback::RegionWidget() const
{
    return nullptr;
}
QWidget* TPlayback::FrontBuffer() const
{
    return nullptr;
}
QWidget* TPlayback::BackBuffer() const
{
    return nullptr;
}

}  // namespace slidane
