#pragma once
// Media waits that keep the user interface alive. While a scope of this class lives on a thread,
// the waits for their pipelines (an open, a pause, a stop, a seek) of the media engines there that
// allow it (MediaEngine::SetWaitsServeEvents) go in short slices and serve the thread's waiting
// events between them (timers, paints, posted messages; a person's input waits for the end of the
// wait), so that what is on screen goes on moving while a page's media come up or settle. Outside
// such a scope a wait simply blocks, bounded as always. The player opens a scope where nothing
// that the served events run can free the media that wait: while it builds a page and while it
// replaces one; its page items' engines allow it, a plug-in's do not.
namespace platform {

class MediaWaitsServeEvents {
public:
    MediaWaitsServeEvents();
    ~MediaWaitsServeEvents();
    MediaWaitsServeEvents(const MediaWaitsServeEvents&) = delete;
    MediaWaitsServeEvents& operator=(const MediaWaitsServeEvents&) = delete;

    // True inside a scope on a thread that has an event loop to serve.
    static bool Active();
    // Serves the events waiting on this thread once, for at most maxMs.
    static void Serve(int maxMs);
};

}  // namespace platform
