#include "platform/media/MediaEngine.h"
#include "platform/files/RegularFile.h"
#include "platform/media/MediaWaits.h"
#include "platform/media/SoundOutput.h"
#include "platform/process/AllocatorSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QElapsedTimer>
#include <QThread>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {
void StartMediaWarmUp();
}  // namespace

bool InitGStreamer()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        // Every pipeline brings streaming threads of its own and frees them again when its page
        // goes; with few allocator pools each page reuses what the last one freed: the first
        // picture comes sooner and the memory held stays level.
        LimitAllocatorPools();
        GError* error = nullptr;
        ok = gst_init_check(nullptr, nullptr, &error);
        if (error)
            g_error_free(error);
        if (ok)
            StartMediaWarmUp();
    });
    return ok;
}

namespace {

std::atomic<int> g_livePipelines{0};

void PipelineFinalized(gpointer, GObject*)
{
    --g_livePipelines;
}

// What every first video page would otherwise pay once, done in the background as soon as
// GStreamer starts (the player starts it while it prepares its first page): the plug-ins of the
// playback chain and of the common containers and decoders are loaded, and the YUV conversion's
// generated code is made.
void WarmUpMedia()
{
    static const char* const kElements[] = {
        "playbin", "uridecodebin", "decodebin", "typefind", "playsink", "streamsynchronizer", "input-selector",
        "multiqueue", "queue", "filesrc", "videoconvert", "videoscale", "videobalance", "deinterlace", "appsink",
        "fakesink", "volume", "audioconvert", "audioresample", "qtdemux", "matroskademux", "oggdemux", "flvdemux",
        "avidemux", "wavparse", "jpegdec", "vp8dec", "vp9dec", "theoradec", "vorbisdec", "avdec_h264", "avdec_flv"};
    for (const char* name : kElements) {
        const auto loading = BackgroundPluginLoad();
        if (GstElementFactory* factory = gst_element_factory_find(name)) {
            if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory)))
                gst_object_unref(loaded);
            gst_object_unref(factory);
        }
    }
    GList* finders = gst_type_find_factory_get_list();
    for (GList* item = finders; item; item = item->next) {
        const auto loading = BackgroundPluginLoad();
        if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(item->data)))
            gst_object_unref(loaded);
    }
    gst_plugin_feature_list_free(finders);
    const auto converting = BackgroundPluginLoad();
    GstVideoInfo in;
    GstVideoInfo out;
    gst_video_info_set_format(&in, GST_VIDEO_FORMAT_I420, 64, 48);
    gst_video_info_set_format(&out, GST_VIDEO_FORMAT_BGRx, 64, 48);
    if (GstVideoConverter* converter = gst_video_converter_new(&in, &out, nullptr)) {
        GstBuffer* source = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&in), nullptr);
        GstBuffer* target = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&out), nullptr);
        GstVideoFrame inFrame;
        GstVideoFrame outFrame;
        if (gst_video_frame_map(&inFrame, &in, source, GST_MAP_READ)) {
            if (gst_video_frame_map(&outFrame, &out, target, GST_MAP_WRITE)) {
                gst_video_converter_frame(converter, &inFrame, &outFrame);
                gst_video_frame_unmap(&outFrame);
            }
            gst_video_frame_unmap(&inFrame);
        }
        gst_buffer_unref(source);
        gst_buffer_unref(target);
        gst_video_converter_free(converter);
    }
}

void StartMediaWarmUp()
{
    // The sound output is chosen on a thread of its own, with a deadline for those who wait.
    HoldBackgroundPluginLoadsAtExit();
    StartSoundOutputChoice();
    try {
        // Nobody waits for the warm-up: a program ends at once whatever it is doing.
        std::thread(&WarmUpMedia).detach();
    } catch (...) {
        // Without a thread the first page pays these costs itself.
    }
}

QString MessageErrorText(GstMessage* message)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("Unknown error");
    if (error)
        g_error_free(error);
    g_free(debug);
    return text;
}

}  // namespace

int LiveMediaPipelines()
{
    return g_livePipelines.load();
}

int ProcessThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The latest picture, shared by the decoder's thread (which writes it) and the widget (which
// paints it). The notifier lives on the owner's thread and carries repaint requests there.
struct tMediaFrameSlot {
    std::mutex lock;
    QImage frame;
    QObject notifier;
    QPointer<MediaVideoWidget> widget;
    std::atomic<bool> updatePending{false};
    std::atomic<int> frames{0};
    // Turns the decoder's YUV pictures into 32-bit ones; used only on the streaming thread and
    // made again when the pictures' layout changes.
    GstVideoConverter* converter = nullptr;
    GstVideoInfo converterInput{};

    ~tMediaFrameSlot()
    {
        if (converter)
            gst_video_converter_free(converter);
    }

    void Store(QImage image)
    {
        {
            std::lock_guard guard(lock);
            frame = std::move(image);
        }
        ++frames;
        if (!updatePending.exchange(true))
            QMetaObject::invokeMethod(&notifier, [this] {
                updatePending = false;
                if (widget)
                    widget->update();
            }, Qt::QueuedConnection);
    }
    QImage Frame()
    {
        std::lock_guard guard(lock);
        return frame;
    }

    // A stop that rewinds keeps the picture on the screen: the pipeline decodes its first picture
    // again as it goes back, and a clip that has ended must not flash that picture while its page
    // is still up. The picture is copied, so that no decoder buffer stays taken while stopped.
    void Hold()
    {
        std::lock_guard guard(lock);
        if (!holding)
            held = frame.isNull() ? QImage() : frame.copy();
        holding = true;
    }
    // Shows what the pipeline decodes again (on the owner's thread).
    void Release()
    {
        {
            std::lock_guard guard(lock);
            if (!holding)
                return;
            holding = false;
            held = QImage();
        }
        if (widget)
            widget->update();
    }
    // What the widget shows.
    QImage Shown()
    {
        std::lock_guard guard(lock);
        return holding ? held : frame;
    }

private:
    QImage held;
    bool holding = false;
};

MediaVideoWidget::MediaVideoWidget(std::shared_ptr<tMediaFrameSlot> slot, QWidget* parent)
    : QWidget(parent), slot_(std::move(slot))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    slot_->widget = this;
}

MediaVideoWidget::~MediaVideoWidget() = default;

void MediaVideoWidget::SetSourceRect(const QRect& rect)
{
    source_ = rect;
    update();
}

QImage MediaVideoWidget::CurrentFrame() const
{
    return slot_->Shown();
}

void MediaVideoWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage frame = slot_->Shown();
    if (frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const QRect source = source_.isEmpty() ? frame.rect() : source_;
    painter.drawImage(rect(), frame, source);
    ++painted_;
}

struct MediaEngine::Pipeline {
    GstElement* playbin = nullptr;
    GstElement* appsink = nullptr;
    GstBus* bus = nullptr;
};

namespace {

// 24-bit pictures are widened to 32 bits here, on the streaming thread and in one pass. Painted as
// they are, the painter converts the whole picture on the widget's thread with a crowd of helper
// threads on every frame: dearer in processor time, and the first picture of a page waits for all
// of them on a busy machine. The conversion goes in bands small enough for Qt to do each on this
// thread alone.
void WidenInto(QImage& out, const uchar* data, int stride, QImage::Format format)
{
    const int width = out.width();
    const int height = out.height();
    const int band = std::max(1, 65535 / std::max(1, width));
    for (int top = 0; top < height; top += band) {
        const int rows = std::min(band, height - top);
        const QImage part = QImage(data + qsizetype(top) * stride, width, rows, stride, format).convertToFormat(QImage::Format_RGB32);
        for (int row = 0; row < rows; ++row)
            memcpy(out.scanLine(top + row), part.constScanLine(row), size_t(width) * 4);
    }
}

// The 32-bit pictures of every engine (widened or converted from the decoder's), reused once
// nobody shows or holds them. Kept for the whole process: a page change then paints into memory
// already in use instead of fresh pages, whose first touch costs more than the picture itself, and
// the memory stays a fixed few pictures.
struct tWidenedPictures {
    static constexpr int kCount = 4;
    std::mutex lock;
    QImage pictures[kCount];
    bool busy[kCount] = {};
};

tWidenedPictures& WidenedStore()
{
    static tWidenedPictures store;
    return store;
}

// A reused picture of the size, filled by fill; null when fill fails or no memory is left.
QImage FillReusedPicture(const QSize& size, const std::function<bool(QImage&)>& fill)
{
    tWidenedPictures& store = WidenedStore();
    int index = -1;
    QImage picture;
    {
        std::lock_guard guard(store.lock);
        auto freeAt = [&](int i) { return !store.busy[i] && (store.pictures[i].isNull() || store.pictures[i].isDetached()); };
        for (int i = 0; i < tWidenedPictures::kCount && index < 0; ++i)
            if (freeAt(i) && store.pictures[i].size() == size)
                index = i;
        for (int i = 0; i < tWidenedPictures::kCount && index < 0; ++i)
            if (freeAt(i))
                index = i;
        if (index >= 0) {
            // Taken out while it is written, so that it has no other holder and is not copied.
            picture = std::move(store.pictures[index]);
            store.pictures[index] = QImage();
            store.busy[index] = true;
        }
    }
    if (picture.size() != size)
        picture = QImage(size, QImage::Format_RGB32);
    const bool filled = !picture.isNull() && fill(picture);
    if (index >= 0) {
        std::lock_guard guard(store.lock);
        store.pictures[index] = picture;
        store.busy[index] = false;
    }
    return filled ? picture : QImage();
}

QImage WidenedPicture(const uchar* data, int width, int height, int stride, QImage::Format format)
{
    return FillReusedPicture(QSize(width, height), [&](QImage& picture) {
        WidenInto(picture, data, stride, format);
        return true;
    });
}

// A YUV picture converted straight into a reused 32-bit one: one pass over the picture, where a
// conversion element in the pipeline would fill a buffer of its own that is then widened or
// copied, and would bring a pool of full-size buffers with every page.
QImage ConvertedPicture(GstBuffer* buffer, const GstVideoInfo& input, tMediaFrameSlot* slot)
{
    const int width = GST_VIDEO_INFO_WIDTH(&input);
    const int height = GST_VIDEO_INFO_HEIGHT(&input);
    GstVideoInfo output;
    // The converter changes the layout only: rate, aspect and interlacing stay the input's.
    gst_video_info_set_interlaced_format(&output, GST_VIDEO_FORMAT_BGRx, GST_VIDEO_INFO_INTERLACE_MODE(&input),
                                         guint(width), guint(height));
    GST_VIDEO_INFO_FPS_N(&output) = GST_VIDEO_INFO_FPS_N(&input);
    GST_VIDEO_INFO_FPS_D(&output) = GST_VIDEO_INFO_FPS_D(&input);
    GST_VIDEO_INFO_PAR_N(&output) = GST_VIDEO_INFO_PAR_N(&input);
    GST_VIDEO_INFO_PAR_D(&output) = GST_VIDEO_INFO_PAR_D(&input);
    if (!slot->converter || !gst_video_info_is_equal(&slot->converterInput, &input)) {
        if (slot->converter)
            gst_video_converter_free(slot->converter);
        GstStructure* options = gst_structure_new("options", GST_VIDEO_CONVERTER_OPT_DITHER_METHOD,
                                                  GST_TYPE_VIDEO_DITHER_METHOD, GST_VIDEO_DITHER_NONE, nullptr);
        slot->converter = gst_video_converter_new(const_cast<GstVideoInfo*>(&input), &output, options);
        slot->converterInput = input;
    }
    if (!slot->converter)
        return {};
    GstVideoFrame in;
    if (!gst_video_frame_map(&in, const_cast<GstVideoInfo*>(&input), buffer, GST_MAP_READ))
        return {};
    QImage picture = FillReusedPicture(QSize(width, height), [&](QImage& target) {
        if (target.bytesPerLine() != GST_VIDEO_INFO_PLANE_STRIDE(&output, 0))
            return false;
        const gsize bytes = gsize(target.sizeInBytes());
        GstBuffer* wrapped = gst_buffer_new_wrapped_full(GstMemoryFlags(0), target.bits(), bytes, 0, bytes, nullptr, nullptr);
        GstVideoFrame out;
        const bool mapped = gst_video_frame_map(&out, &output, wrapped, GST_MAP_WRITE);
        if (mapped) {
            gst_video_converter_frame(slot->converter, &in, &out);
            gst_video_frame_unmap(&out);
        }
        gst_buffer_unref(wrapped);
        return mapped;
    });
    gst_video_frame_unmap(&in);
    return picture;
}

// Memory for the decoders' picture buffers, kept across pipelines. Each page's pipeline makes a
// buffer pool of its own and frees it with the page; from the allocator those blocks of several MB
// came back from memory never touched before (slow to touch) or stayed behind as free holes in
// the allocator's pools, which grew with every page whose sizes differed. Here the blocks are
// mapped directly and a freed block waits for the next pipeline that asks for that size, up to a
// fixed total; beyond it the oldest go back to the system.
struct tFrameBlock {
    void* data;
    gsize size;
};

constexpr gsize kFrameBlockMinimum = 256 * 1024;
constexpr gsize kFrameBlockCacheLimit = 64 * 1024 * 1024;

struct tFrameBlockCache {
    std::mutex lock;
    std::deque<tFrameBlock*> free;
    gsize freeBytes = 0;
    std::atomic<gsize> mappedBytes{0};
};

tFrameBlockCache& FrameBlocks()
{
    static auto* cache = new tFrameBlockCache;  // outlives every pipeline, so never freed
    return *cache;
}

void ReleaseFrameBlock(tFrameBlock* block)
{
    munmap(block->data, block->size);
    FrameBlocks().mappedBytes -= block->size;
    delete block;
}

void GiveBackFrameBlock(gpointer data)
{
    auto* block = static_cast<tFrameBlock*>(data);
    tFrameBlockCache& cache = FrameBlocks();
    std::deque<tFrameBlock*> surplus;
    {
        std::lock_guard guard(cache.lock);
        cache.free.push_back(block);
        cache.freeBytes += block->size;
        while (cache.freeBytes > kFrameBlockCacheLimit && !cache.free.empty()) {
            cache.freeBytes -= cache.free.front()->size;
            surplus.push_back(cache.free.front());
            cache.free.pop_front();
        }
    }
    for (tFrameBlock* old : surplus)
        ReleaseFrameBlock(old);
}

tFrameBlock* TakeFrameBlock(gsize size)
{
    tFrameBlockCache& cache = FrameBlocks();
    {
        std::lock_guard guard(cache.lock);
        for (auto it = cache.free.rbegin(); it != cache.free.rend(); ++it)
            if ((*it)->size == size) {
                tFrameBlock* block = *it;
                cache.free.erase(std::next(it).base());
                cache.freeBytes -= size;
                return block;
            }
    }
    // Not filled ahead (no MAP_POPULATE): a pool maps all its buffers before its first picture, and
    // filling the ones not yet written would delay that picture.
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        return nullptr;
    cache.mappedBytes += size;
    return new tFrameBlock{data, size};
}

struct VlnFrameAllocator {
    GstAllocator parent;
};
struct VlnFrameAllocatorClass {
    GstAllocatorClass parent_class;
};

GType vln_frame_allocator_get_type();
G_DEFINE_TYPE(VlnFrameAllocator, vln_frame_allocator, GST_TYPE_ALLOCATOR)

GstMemory* FrameAllocatorAlloc(GstAllocator*, gsize size, GstAllocationParams* params)
{
    const gsize align = params->align | gst_memory_alignment;
    const gsize wanted = params->prefix + size + params->padding;
    // Mapped blocks start on a page, which meets any alignment below one.
    const gsize page = gsize(sysconf(_SC_PAGESIZE));
    tFrameBlock* block = nullptr;
    if (wanted >= kFrameBlockMinimum && align < page)
        block = TakeFrameBlock((wanted + page - 1) / page * page);
    if (!block)
        return gst_allocator_alloc(nullptr, size, params);
    auto* bytes = static_cast<guint8*>(block->data);
    if (params->prefix && (params->flags & GST_MEMORY_FLAG_ZERO_PREFIXED))
        memset(bytes, 0, params->prefix);
    if (params->flags & GST_MEMORY_FLAG_ZERO_PADDED)
        memset(bytes + params->prefix + size, 0, block->size - params->prefix - size);
    return gst_memory_new_wrapped(GstMemoryFlags(params->flags), block->data, block->size, params->prefix, size, block,
                                  &GiveBackFrameBlock);
}

void FrameAllocatorFree(GstAllocator*, GstMemory* memory)
{
    // Every memory handed out belongs to the system allocator, which frees it; never reached.
    gst_memory_unref(memory);
}

void vln_frame_allocator_class_init(VlnFrameAllocatorClass* klass)
{
    klass->parent_class.alloc = &FrameAllocatorAlloc;
    klass->parent_class.free = &FrameAllocatorFree;
}

void vln_frame_allocator_init(VlnFrameAllocator* self)
{
    GST_ALLOCATOR(self)->mem_type = "VlnFrameMemory";
}

GstAllocator* FrameAllocator()
{
    static GstAllocator* allocator = [] {
        auto* made = GST_ALLOCATOR(g_object_new(vln_frame_allocator_get_type(), nullptr));
        gst_object_ref_sink(made);
        return made;
    }();
    return allocator;
}

// Offers the kept picture memory to the elements before the sink; with the decoder's pictures
// passed through unconverted, that is the decoder's buffer pool.
GstPadProbeReturn OfferFrameAllocator(GstPad*, GstPadProbeInfo* info, gpointer)
{
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    if (query && GST_QUERY_TYPE(query) == GST_QUERY_ALLOCATION) {
        GstAllocationParams params;
        gst_allocation_params_init(&params);
        gst_query_add_allocation_param(query, FrameAllocator(), &params);
    }
    return GST_PAD_PROBE_OK;
}

GstFlowReturn StoreSample(GstSample* sample, tMediaFrameSlot* slot)
{
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) {
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    const GstVideoFormat layout = GST_VIDEO_INFO_FORMAT(&info);
    if (layout == GST_VIDEO_FORMAT_RGB || layout == GST_VIDEO_FORMAT_BGR) {
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            QImage image = WidenedPicture(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                                          GST_VIDEO_INFO_PLANE_STRIDE(&info, 0),
                                          layout == GST_VIDEO_FORMAT_RGB ? QImage::Format_RGB888 : QImage::Format_BGR888);
            gst_buffer_unmap(buffer, &map);
            if (!image.isNull())
                slot->Store(std::move(image));
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    if (layout != GST_VIDEO_FORMAT_BGRx && layout != GST_VIDEO_FORMAT_RGBx) {
        QImage image = ConvertedPicture(buffer, info, slot);
        gst_sample_unref(sample);
        if (!image.isNull())
            slot->Store(std::move(image));
        return GST_FLOW_OK;
    }
    auto* map = new GstMapInfo;
    if (!gst_buffer_map(buffer, map, GST_MAP_READ)) {
        delete map;
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    // The picture stays in the decoder's buffer; the image gives it back when the last copy goes.
    struct Hold {
        GstSample* sample;
        GstMapInfo* map;
    };
    auto* hold = new Hold{sample, map};
    const QImage::Format format = layout == GST_VIDEO_FORMAT_RGBx ? QImage::Format_RGBX8888 : QImage::Format_RGB32;
    QImage image(map->data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                 GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), format,
                 [](void* p) {
                     auto* h = static_cast<Hold*>(p);
                     gst_buffer_unmap(gst_sample_get_buffer(h->sample), h->map);
                     gst_sample_unref(h->sample);
                     delete h->map;
                     delete h;
                 },
                 hold);
    slot->Store(std::move(image));
    return GST_FLOW_OK;
}

GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data)
{
    return StoreSample(gst_app_sink_pull_sample(sink), static_cast<tMediaFrameSlot*>(data));
}

GstFlowReturn OnNewPreroll(GstAppSink* sink, gpointer data)
{
    return StoreSample(gst_app_sink_pull_preroll(sink), static_cast<tMediaFrameSlot*>(data));
}

}  // namespace

qint64 FrameMemoryBytes()
{
    return qint64(FrameBlocks().mappedBytes.load());
}

MediaEngine::MediaEngine(QObject* parent)
    : QObject(parent), slot_(std::make_shared<tMediaFrameSlot>()), busTimer_(new QTimer(this))
{
    // The bus is read on the owner's thread, so ends and errors are reported there.
    busTimer_->setInterval(kBusIntervalMs);
    connect(busTimer_, &QTimer::timeout, this, [this] { ReadBus(); });
}

void MediaEngine::ReadBus()
{
    // A wait that serves events may run this timer: what the bus holds waits for the wait's end,
    // so that no end or error handler runs inside the engine's own call.
    if (waiting_ > 0)
        return;
    QPointer<MediaEngine> alive(this);
    while (alive && pipe_) {
        GstMessage* message = gst_bus_pop(pipe_->bus);
        if (!message)
            break;
        std::unique_ptr<GstMessage, void (*)(GstMessage*)> held(message, [](GstMessage* m) { gst_message_unref(m); });
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        // The handler may close the engine, or free it.
        if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR)
            HandleMessage(message);
    }
}

MediaEngine::~MediaEngine()
{
    Close();
}

bool MediaEngine::IsOpen() const
{
    return pipe_ != nullptr;
}

void MediaEngine::Close()
{
    playing_ = false;
    if (!pipe_)
        return;
    std::unique_ptr<Pipeline> pipe = std::move(pipe_);
    // Going to NULL joins the streaming threads, so no callback runs after this; the messages left
    // on the bus go with it.
    gst_element_set_state(pipe->playbin, GST_STATE_NULL);
    busTimer_->stop();
    gst_bus_set_flushing(pipe->bus, TRUE);
    gst_object_unref(pipe->bus);
    gst_object_unref(pipe->appsink);
    gst_object_unref(pipe->playbin);
    fileName_.clear();
    opened_ = OpenedFile();
}

bool MediaEngine::Open(const QString& fileOrUrl, bool silent, int waitLimitMs)
{
    return Open(fileOrUrl, silent, waitLimitMs, true);
}

bool MediaEngine::Open(const QString& fileOrUrl, bool silent, int waitLimitMs, bool soundRetry)
{
    Close();
    lastError_.clear();
    if (!InitGStreamer()) {
        lastError_ = QStringLiteral("GStreamer is not available");
        return false;
    }
    QByteArray uri;
    // The engine opens files itself, in this thread as it starts: a pipe would hold it there until
    // something wrote to it, and a device such as /dev/zero would be read for ever. Only regular
    // files go to it, named by path or by a file address.
    const bool address = fileOrUrl.contains(QStringLiteral("://"));
    const QUrl url(fileOrUrl);
    const QString localName = !address ? fileOrUrl : url.isLocalFile() ? url.toLocalFile() : QString();
    QString refusal;
    if ((!address || url.isLocalFile()) && !IsRegularFile(localName, &refusal)) {
        lastError_ = QFileInfo::exists(localName) ? refusal : QStringLiteral("Cannot locate this file");
        return false;
    }
    if (address) {
        uri = fileOrUrl.toUtf8();
    } else {
        const QFileInfo info(fileOrUrl);
        gchar* made = gst_filename_to_uri(QFile::encodeName(info.absoluteFilePath()).constData(), nullptr);
        if (!made) {
            lastError_ = QStringLiteral("Cannot locate this file");
            return false;
        }
        uri = made;
        g_free(made);
    }
    auto pipe = std::make_unique<Pipeline>();
    pipe->playbin = gst_element_factory_make("playbin", nullptr);
    pipe->appsink = gst_element_factory_make("appsink", nullptr);
    if (!pipe->playbin || !pipe->appsink) {
        if (pipe->playbin)
            gst_object_unref(pipe->playbin);
        if (pipe->appsink)
            gst_object_unref(pipe->appsink);
        lastError_ = QStringLiteral("No media player available");
        return false;
    }
    gst_object_ref_sink(pipe->playbin);
    gst_object_ref_sink(pipe->appsink);
    ++g_livePipelines;
    g_object_weak_ref(G_OBJECT(pipe->playbin), &PipelineFinalized, nullptr);

    // Layouts a decoder gives natively and that reach the widget without a conversion element (a
    // picture converted in the pipeline costs as much as decoding it): 32-bit ones are painted as
    // they are, 24-bit ones are widened and the common YUV ones converted as they arrive, each into
    // a reused picture. Others are converted to the first.
    GstCaps* caps = gst_caps_from_string("video/x-raw,format={BGRx,RGBx,I420,YV12,NV12,RGB,BGR}");
    g_object_set(pipe->appsink, "caps", caps, "sync", TRUE, "max-buffers", 2u, "drop", TRUE,
                 "enable-last-sample", FALSE, "qos", TRUE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &OnNewSample;
    callbacks.new_preroll = &OnNewPreroll;
    gst_app_sink_set_callbacks(GST_APP_SINK(pipe->appsink), &callbacks, slot_.get(), nullptr);
    if (GstPad* sinkPad = gst_element_get_static_pad(pipe->appsink, "sink")) {
        gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, &OfferFrameAllocator, nullptr, nullptr);
        gst_object_unref(sinkPad);
    }

    // Sound goes to the output chosen for the process, or, silent or without one, into a fake
    // output that takes it at its pace, so that the media keep their pace and their ends.
    bool directSound = false;
    GstElement* audio = nullptr;
    if (!silent) {
        audio = MakeSoundOutput(directSound);
    } else {
        audio = MakeFakeSoundOutput();
    }
    g_object_set(pipe->playbin, "uri", uri.constData(), "video-sink", pipe->appsink, nullptr);
    if (audio)
        g_object_set(pipe->playbin, "audio-sink", audio, nullptr);
    pipe->bus = gst_element_get_bus(pipe->playbin);
    pipe_ = std::move(pipe);
    fileName_ = fileOrUrl;
    opened_ = OpenedFile();
    if (struct stat st {}; !localName.isEmpty() && ::stat(QFile::encodeName(localName).constData(), &st) == 0)
        opened_ = {localName, qint64(st.st_size), quint64(st.st_dev), quint64(st.st_ino)};
    slot_->Release();
    {
        std::lock_guard guard(slot_->lock);
        slot_->frame = QImage();
    }
    QElapsedTimer opening;
    opening.start();
    gst_element_set_state(pipe_->playbin, GST_STATE_PAUSED);
    bool gone = false;
    bool ready = WaitForState(GST_STATE_PAUSED, waitLimitMs, gone);
    if (gone)
        return false;
    GstMessage* failure = ready ? nullptr : gst_bus_pop_filtered(pipe_->bus, GST_MESSAGE_ERROR);
    // A local file whose pipeline is still coming up, with no error, and still reporting progress
    // (elements made and changing state), is a decoder still starting: the first video of a cold
    // start on a busy machine waits seconds for its plug-ins to load. It is waited for rather than
    // taken for a file that cannot be played, which would end its page at once; a pipeline that
    // has said nothing for the usual limit is stuck and fails as before. A stream keeps the
    // shorter limit, inside the time a stream is given to start.
    const bool localFile = !fileOrUrl.contains(QStringLiteral("://"));
    QElapsedTimer quiet;
    quiet.start();
    while (!ready && !failure && localFile && opening.elapsed() < kColdStartLimitMs && quiet.elapsed() < kWaitLimitMs) {
        int current = GST_STATE_NULL;
        const auto result = GstStateChangeReturn(LookAtState(100, current, gone));
        if (gone)
            return false;
        if (result == GST_STATE_CHANGE_FAILURE)
            break;
        ready = result != GST_STATE_CHANGE_ASYNC && current == GST_STATE_PAUSED;
        // Every report but an error counts as progress; an error ends the wait.
        while (!ready && !failure) {
            GstMessage* message = gst_bus_pop(pipe_->bus);
            if (!message)
                break;
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                failure = message;
            } else {
                quiet.restart();
                gst_message_unref(message);
            }
        }
    }
    if (!ready) {
        QString error;
        bool soundFailed = false;
        if (GstMessage* message = failure ? failure : gst_bus_pop_filtered(pipe_->bus, GST_MESSAGE_ERROR)) {
            error = MessageErrorText(message);
            GstObject* source = GST_MESSAGE_SRC(message);
            soundFailed = directSound && audio && source &&
                          (source == GST_OBJECT(audio) || gst_object_has_as_ancestor(source, GST_OBJECT(audio)));
            gst_message_unref(message);
        }
        Close();
        // The output chosen once failed to open (a sound server gone): it is chosen again, once.
        if (soundFailed && soundRetry) {
            ForgetSoundOutput();
            return Open(fileOrUrl, silent, waitLimitMs, false);
        }
        lastError_ = error.isEmpty() ? QStringLiteral("The media did not open in time") : error;
        return false;
    }
    ApplyVolume();
    busTimer_->start();
    return true;
}

int MediaEngine::LookAtState(int sliceMs, int& current, bool& gone)
{
    gone = false;
    const bool serving = servesEvents_ && MediaWaitsServeEvents::Active();
    if (serving) {
        // Served before the look, so that every wait serves at least once.
        const QPointer<MediaEngine> alive(this);
        const Pipeline* looked = pipe_.get();
        ++waiting_;
        MediaWaitsServeEvents::Serve(kServeSliceMs);
        if (!alive) {
            gone = true;
            return GST_STATE_CHANGE_FAILURE;
        }
        --waiting_;
        if (!pipe_ || pipe_.get() != looked) {
            gone = true;
            return GST_STATE_CHANGE_FAILURE;
        }
        sliceMs = std::min(sliceMs, kServeSliceMs);
    }
    if (!pipe_)
        return GST_STATE_CHANGE_FAILURE;
    GstState state = GST_STATE_NULL, pending = GST_STATE_NULL;
    const GstStateChangeReturn result =
        gst_element_get_state(pipe_->playbin, &state, &pending, GstClockTime(std::max(0, sliceMs)) * GST_MSECOND);
    current = state;
    return result;
}

bool MediaEngine::WaitForState(int state, int limitMs, bool& gone)
{
    gone = false;
    if (!pipe_)
        return false;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        int current = GST_STATE_NULL;
        const int left = std::max<int>(0, limitMs - int(waited.elapsed()));
        const auto result = GstStateChangeReturn(LookAtState(left, current, gone));
        if (gone)
            return false;
        if (result != GST_STATE_CHANGE_ASYNC)
            return result != GST_STATE_CHANGE_FAILURE && current == state;
        if (waited.elapsed() >= limitMs)
            return false;
    }
}

bool MediaEngine::WaitForState(int state, int limitMs)
{
    bool gone = false;
    return WaitForState(state, limitMs, gone);
}

QString MediaEngine::CutShort() const
{
    struct stat st {};
    if (opened_.path.isEmpty() || ::stat(QFile::encodeName(opened_.path).constData(), &st) != 0)
        return QString();
    // Only the same file made shorter: one put in its place is another file, which the pipeline
    // does not read.
    if (quint64(st.st_dev) != opened_.device || quint64(st.st_ino) != opened_.inode || qint64(st.st_size) >= opened_.size)
        return QString();
    return QStringLiteral("the file was cut short while it played: %1 of its %2 bytes are left")
        .arg(qint64(st.st_size))
        .arg(opened_.size);
}

void MediaEngine::HandleMessage(void* raw)
{
    auto* message = static_cast<GstMessage*>(raw);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        if (const QString cut = CutShort(); !cut.isEmpty()) {
            lastError_ = cut;
            playing_ = false;
            if (OnError)
                OnError(lastError_);
            return;
        }
        if (loop_ && pipe_) {
            gst_element_seek_simple(pipe_->playbin, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH), 0);
            return;
        }
        playing_ = false;
        if (OnEnd)
            OnEnd();
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        lastError_ = MessageErrorText(message);
        playing_ = false;
        if (OnError)
            OnError(lastError_);
    }
}

bool MediaEngine::Play()
{
    if (!pipe_)
        return false;
    if (gst_element_set_state(pipe_->playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return false;
    slot_->Release();
    playing_ = true;
    return true;
}

bool MediaEngine::Pause(int waitLimitMs)
{
    if (!pipe_)
        return false;
    playing_ = false;
    if (gst_element_set_state(pipe_->playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        return false;
    return WaitForState(GST_STATE_PAUSED, waitLimitMs);
}

bool MediaEngine::Stop()
{
    if (!pipe_)
        return false;
    const QPointer<MediaEngine> alive(this);
    const bool paused = Pause();
    // The pause's wait may have served what freed the engine.
    if (!alive || !pipe_)
        return false;
    slot_->Hold();
    return SeekTo(0) && paused;
}

bool MediaEngine::Seek(qint64 milliseconds)
{
    if (!pipe_)
        return false;
    slot_->Release();
    return SeekTo(milliseconds);
}

bool MediaEngine::SeekTo(qint64 milliseconds)
{
    if (!gst_element_seek_simple(pipe_->playbin, GST_FORMAT_TIME,
                                 GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 std::max<qint64>(0, milliseconds) * GST_MSECOND))
        return false;
    // An end still waiting to be read belongs to the pass the seek left: the end of that pass was
    // already handled (whoever seeks after an end does so from its handler), so it must not end
    // the new pass too.
    while (GstMessage* stale = gst_bus_pop_filtered(pipe_->bus, GST_MESSAGE_EOS))
        gst_message_unref(stale);
    // A paused pipeline has the new position's picture once the seek has prerolled.
    if (!playing_)
        return WaitForState(GST_STATE_PAUSED);
    return true;
}

qint64 MediaEngine::Position() const
{
    gint64 position = 0;
    if (!pipe_ || !gst_element_query_position(pipe_->playbin, GST_FORMAT_TIME, &position) || position < 0)
        return 0;
    return position / GST_MSECOND;
}

qint64 MediaEngine::Length() const
{
    gint64 duration = 0;
    if (!pipe_ || !gst_element_query_duration(pipe_->playbin, GST_FORMAT_TIME, &duration) || duration < 0)
        return 0;
    return duration / GST_MSECOND;
}

void MediaEngine::SetVolume(double volume)
{
    volume_ = std::clamp(volume, 0.0, 1.0);
    ApplyVolume();
}

void MediaEngine::ApplyVolume()
{
    if (pipe_)
        g_object_set(pipe_->playbin, "volume", volume_, nullptr);
}

bool MediaEngine::HasVideo() const
{
    gint count = 0;
    if (pipe_)
        g_object_get(pipe_->playbin, "n-video", &count, nullptr);
    return count > 0;
}

bool MediaEngine::HasAudio() const
{
    gint count = 0;
    if (pipe_)
        g_object_get(pipe_->playbin, "n-audio", &count, nullptr);
    return count > 0;
}

QSize MediaEngine::VideoSize() const
{
    if (!HasVideo())
        return QSize(0, 0);
    return slot_->Frame().size();
}

MediaVideoWidget* MediaEngine::VideoWidget(QWidget* parent)
{
    if (!widget_)
        widget_ = new MediaVideoWidget(slot_, parent);
    return widget_;
}

QImage MediaEngine::CurrentFrame() const
{
    return slot_->Frame();
}

QImage MediaEngine::GrabFrame(qint64 milliseconds)
{
    if (!pipe_ || !HasVideo())
        return {};
    if (playing_)
        Pause();
    const int before = slot_->frames.load();
    if (!Seek(milliseconds))
        return {};
    // The picture of the new position may reach the sink just after the pipeline reports paused.
    // Some demuxers without a full index drop the first far seek; it is tried once more.
    auto waitForPicture = [this, before](int limitMs) {
        QElapsedTimer clock;
        clock.start();
        while (slot_->frames.load() == before && clock.elapsed() < limitMs)
            QThread::msleep(2);
        return slot_->frames.load() != before;
    };
    if (!waitForPicture(500) && (!Seek(milliseconds) || !waitForPicture(kWaitLimitMs)))
        return {};
    // The seek's preroll has stored the picture; detach it from the decoder's buffer.
    const QImage frame = slot_->Frame();
    return frame.format() == QImage::Format_RGB32 ? frame.copy() : frame.convertToFormat(QImage::Format_RGB32);
}

bool ProbeMedia(const QString& file, int& width, int& height, qint64& lengthMs)
{
    MediaEngine engine;
    if (!engine.Open(file, true))
        return false;
    const QSize size = engine.VideoSize();
    width = size.width();
    height = size.height();
    lengthMs = engine.Length();
    return true;
}

}  // namespace platform
