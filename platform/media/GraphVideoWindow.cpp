#include "platform/media/GraphVideoWindow.h"

#include "platform/media/MediaEngine.h"

namespace platform {

void AddStandardDirectShowFilters(MediaEngine&) {}

void HideGraphVideoWindow(MediaEngine& engine)
{
    if (engine.IsOpen() && engine.HasVideo())
        engine.VideoWidget()->hide();
}

bool PlaceGraphVideoWindow(MediaEngine& engine, QWidget* owner, const QRect& rect, QWidget* drain)
{
    if (!engine.IsOpen() || !engine.HasVideo() || !owner)
        return false;
    MediaVideoWidget* video = engine.VideoWidget(owner);
    if (video->parentWidget() != owner)
        video->setParent(owner);
    video->setGeometry(rect);
    // The picture takes no input of its own: clicks reach the drain (or the owner) beneath it.
    video->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    video->setFocusProxy(drain ? drain : owner);
    video->show();
    return true;
}

}  // namespace platform
