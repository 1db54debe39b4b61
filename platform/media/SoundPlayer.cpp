#include "platform/media/SoundPlayer.h"
#include "platform/files/RegularFile.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/SoundOutput.h"

#include <QFileInfo>
#include <QtEndian>

#include <gst/gst.h>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// One playbin from start to end of stream (or error, or stop), on its own thread, so that
// opening the device and finding a decoder never hold up the caller.
void PlayToEnd(const QString& path, const std::atomic<bool>& stop)
{
    if (!InitGStreamer())
        return;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin)
        return;
    gchar* uri = gst_filename_to_uri(QFile::encodeName(path).constData(), nullptr);
    if (uri) {
        g_object_set(playbin, "uri", uri, nullptr);
        g_free(uri);
        // Sound only: a file that also holds pictures must not open a video window.
        if (GstElement* videoSink = gst_element_factory_make("fakesink", nullptr))
            g_object_set(playbin, "video-sink", videoSink, nullptr);
        // The process's sound output, never one chosen here: a choice can hang, and the stop
        // that ends the process joins this worker.
        bool real = false;
        if (GstElement* audioSink = MakeSoundOutput(real))
            g_object_set(playbin, "audio-sink", audioSink, nullptr);
        if (gst_element_set_state(playbin, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
            GstBus* bus = gst_element_get_bus(playbin);
            while (!stop.load()) {
                GstMessage* msg = gst_bus_timed_pop_filtered(
                    bus, 100 * GST_MSECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
                if (msg) {
                    gst_message_unref(msg);
                    break;
                }
            }
            gst_object_unref(bus);
        }
    }
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
}

class SoundWorkers {
public:
    ~SoundWorkers() { StopAll(); }

    void Start(const QString& path)
    {
        std::lock_guard lock(mutex_);
        Reap();
        auto worker = std::make_unique<Worker>();
        Worker* w = worker.get();
        w->thread = std::thread([this, w, path] {
            PlayToEnd(path, stop_);
            w->done = true;
        });
        workers_.push_back(std::move(worker));
    }

    int Active()
    {
        std::lock_guard lock(mutex_);
        Reap();
        return int(workers_.size());
    }

    void StopAll()
    {
        std::list<std::unique_ptr<Worker>> workers;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            workers.swap(workers_);
        }
        for (auto& w : workers)
            if (w->thread.joinable())
                w->thread.join();
        std::lock_guard lock(mutex_);
        stop_ = false;
    }

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    // Joins the workers that have finished (called with the lock held).
    void Reap()
    {
        for (auto it = workers_.begin(); it != workers_.end();) {
            if ((*it)->done) {
                (*it)->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mutex_;
    std::atomic<bool> stop_{false};
    std::list<std::unique_ptr<Worker>> workers_;
};

SoundWorkers& Workers()
{
    static SoundWorkers workers;
    return workers;
}

}  // namespace

QByteArray MakeWaveFile(const QList<qint16>& samples, int sampleRate)
{
    const auto le32 = [](QByteArray& out, quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        out.append(bytes, 4);
    };
    const auto le16 = [](QByteArray& out, quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        out.append(bytes, 2);
    };
    const quint32 dataSize = quint32(samples.size()) * 2;
    QByteArray file;
    file.reserve(44 + dataSize);
    file.append("RIFF", 4);
    le32(file, 36 + dataSize);
    file.append("WAVEfmt ", 8);
    le32(file, 16);
    le16(file, 1);  // PCM
    le16(file, 1);  // one channel
    le32(file, quint32(sampleRate));
    le32(file, quint32(sampleRate) * 2);
    le16(file, 2);  // bytes per frame
    le16(file, 16);
    file.append("data", 4);
    le32(file, dataSize);
    for (qint16 sample : samples)
        le16(file, quint16(sample));
    return file;
}

bool PlaySoundFile(const QString& path)
{
    // The engine opens the file on the worker: a pipe would hold the worker, and the stop that
    // joins it, for ever.
    if (!IsRegularFile(path))
        return false;
    try {
        Workers().Start(QFileInfo(path).absoluteFilePath());
    } catch (...) {
        // No thread to be had: the sound is skipped, as any other failure to play it.
        return false;
    }
    return true;
}

int ActiveSoundCount()
{
    return Workers().Active();
}

void StopAllSounds()
{
    Workers().StopAll();
}

}  // namespace platform
