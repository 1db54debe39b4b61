#pragma once
#include <memory>
#include <type_traits>

namespace platform {

// A frame's rows handed out in bands to a small pool of threads, one pool for the whole
// process. The calling thread draws bands too, so a frame never waits on a thread that has
// nothing to do, and the pool's threads sleep between frames rather than spin: on a machine of
// two cores the page form's own thread keeps its core.
class BandPool
{
public:
    // Callback for the rows [first, end) of one band; context is the caller's.
    using BandFunction = void (*)(void* context, int first, int end);

    // Threads that draw a frame, the caller included: the cores this process may run on, at
    // least 2.
    static int Threads();

    // Calls band for bands that together cover the rows [0, rows) once each, and returns when
    // all have been drawn. Bands hold at least minRows rows; a frame too small for two bands,
    // or one that comes while the pool serves another caller, is drawn on the calling thread.
    static void Run(int rows, int minRows, BandFunction band, void* context);

    // The same for any callable taking (first, end).
    template <class F>
    static void Run(int rows, int minRows, F&& band)
    {
        using Band = std::remove_reference_t<F>;
        Run(rows, minRows, [](void* c, int first, int end) { (*static_cast<Band*>(c))(first, end); },
            const_cast<void*>(static_cast<const void*>(std::addressof(band))));
    }
};

}  // namespace platform
