/*
 * Hosts one media plug-in inside a Qt panel: it finds the library in the plug-in folder, binds its
 * exports by name and forwards calls to the running instance. Playing, sizing, closing and queries
 * go either through the worker, which comes back into the matching Do method on its own thread, or
 * straight to that method. DoLoadPlugin fills the entry table and the media handle, and DoClose
 * empties both before the library is unloaded. Global tables let a plug-in's callbacks find their
 * item and the preview resolver.
 */
#include "core/plugins/VorlaneMediaType.h"

#include "core/plugins/PluginLibraryCheck.h"
#include "core/plugins/PluginParams.h"
#include "core/plugins/ThreaddedVLNControl.h"
#include "platform/files/FileVersionInfo.h"
#include "platform/files/Paths.h"
#include "platform/win/MessageWindow.h"
#include "platform/win/WidgetWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <dlfcn.h>

#include <cstring>
#include <set>
#include <vector>

// Lets FindPluginItem answer a plug-in that calls back from inside its load entry, when no handle
// has been returned yet. DoLoadPlugin sets it; DoClose and the item's destructor clear it.
std::atomic<tVorlaneMediaFile*> PluginItemBeingLoaded{nullptr};

// One pointer per export, bound by DoLoadPlugin. Null means that the plug-in lacks the export or
// that nothing is loaded; the others may be called only while the library is open.
struct tVorlaneMediaFile::tEntries {
    VlnLoadMediaFn loadMediaA = nullptr;
    VlnLoadMediaFn loadMediaW = nullptr;
    VlnMediaFn playMedia = nullptr;
    VlnMediaFn stopMedia = nullptr;
    VlnMediaFn closeMedia = nullptr;
    VlnSizeMediaFn sizeMedia = nullptr;
    VlnMediaFn configure = nullptr;
    VlnPreviewSnapshotFn previewSnapshot = nullptr;
    VlnCountFn mediaGetCount = nullptr;
    VlnIndexedLengthFn mediaGetNameLength = nullptr;
    VlnGetMediaNameFn mediaGetMediaName = nullptr;
    VlnCountFn getParamsLength = nullptr;
    VlnGetParamsFn getParams = nullptr;
    VlnSetVariableFn setVariable = nullptr;
    VlnSetVariableWFn setVariableW = nullptr;
    VlnCallFunctionFn callFunction = nullptr;
    VlnCallFunctionWFn callFunctionW = nullptr;
    VlnCountFn getPropertyCount = nullptr;
    VlnIndexedLengthFn getPropertyNameLength = nullptr;
    VlnGetPropertyDetailsFn getPropertyDetails = nullptr;
    VlnPreviewMediaPreviewFn previewMediaPreview = nullptr;
    VlnWideStringSupportEnableFn wideStringSupportEnable = nullptr;

    // Leaves out the exports a plug-in may lack: the snapshot, the preview resolver, the
    // wide-string switch and the W forms of setting a variable and calling a function. Those are
    // tested one by one before use.
    bool AllRequired() const
    {
        return loadMediaA && loadMediaW && playMedia && stopMedia && closeMedia && sizeMedia && configure &&
               mediaGetCount && mediaGetNameLength && mediaGetMediaName && getParamsLength && getParams &&
               setVariable && callFunction && getPropertyCount && getPropertyNameLength && getPropertyDetails;
    }
};

namespace {

// dlsym answers null for a name the library does not export, which is what the later tests rely
// on. The cast is unchecked, so F has to match the export's real signature.
template <typename F>
F Bind(void* library, const char* name)
{
    return reinterpret_cast<F>(::dlsym(library, name));
}

// Every live item, so a command callback can find the item by its media handle.
std::mutex gItemsLock;
// Pointers that are not owned: the constructor adds an item and the destructor takes it out, both
// under gItemsLock.
std::vector<tVorlaneMediaFile*> gItems;

// The thread-safety answers, by path in lower case.
std::mutex gSafetyLock;
// Filled at the first question about a path and kept until ClearPluginThreadSafetyCache, so later
// loads need not open the library just to ask.
QHash<QString, bool> gSafety;

std::mutex gResolverLock;
tPreviewMediaResolver gResolver;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Unit functions

QString PluginLibraryPath(const QString& path)
{
    const QString folder = QDir::cleanPath(platform::ExeFolder() + QStringLiteral("vln"));
    if (path.trimmed().isEmpty())
        return {};
    // An absolute path counts as it stands only when its file lies directly in the vln folder.
    // Otherwise only the last part matters: "C:\old\Foo.vln" turns into "C:/old/Foo.vln", then
    // into "Foo.vln", which is looked up in that folder. An empty answer means that no such file
    // was found.
    const QString native = QString(path).replace(u'\\', u'/');
    if (QDir::isAbsolutePath(native)) {
        const QString clean = QDir::cleanPath(native);
        if (QFileInfo(clean).absolutePath() == folder && QFileInfo(clean).isFile())
            return clean;
    }
    // Anything else is looked for by its file name in the plug-in folder, never where it points.
    const QString name = native.mid(native.lastIndexOf(u'/') + 1);
    const QString own = platform::ResolveUnder(folder, name);
    if (own.isEmpty() || !QFileInfo(own).isFile())
        return {};
    return own;
}

// Opens the library just long enough to ask it. One that lacks the export or cannot be opened
// counts as multithread safe, and that answer is kept too. The lock is held throughout, so two
// callers asking at once do not both open the file.
bool PluginIsMultithreadSafe(const QString& libraryPath)
{
    std::lock_guard l(gSafetyLock);
    const QString key = libraryPath.toLower();
    const auto it = gSafety.constFind(key);
    if (it != gSafety.constEnd())
        return it.value();
    bool safe = true;
    if (void* library = OpenPluginLibrary(PluginLibraryPath(libraryPath))) {
        if (auto answer = Bind<VLNIsMultithreadSafeFn>(library, "VLNIsMultithreadSafe"))
            safe = answer() != 0;
        ::dlclose(library);
    }
    gSafety.insert(key, safe);
    return safe;
}

void ClearPluginThreadSafetyCache()
{
    std::lock_guard l(gSafetyLock);
    gSafety.clear();
}

void SetPreviewMediaResolver(tPreviewMediaResolver resolver)
{
    std::lock_guard l(gResolverLock);
    gResolver = std::move(resolver);
}

tPreviewMediaResolver GetPreviewMediaResolver()
{
    std::lock_guard l(gResolverLock);
    return gResolver;
}

// Called by the plug-in through a plain function pointer. It writes the local path as UTF-8 with a
// terminator, and does so even when the file does not exist; only the answer 0 tells the two
// apart.
std::int32_t PreviewMediaCallback(const char* mediaName, char* buffer, std::int32_t size)
{
    tPreviewMediaResolver resolver;
    {
        // Works on a copy so that the lock is free while the resolver runs; a resolver that called
        // SetPreviewMediaResolver under the lock would deadlock.
        std::lock_guard l(gResolverLock);
        resolver = gResolver;
    }
    if (!resolver || !buffer || size < 1)
        return 0;
    try {
        QString local;
        const bool exists = resolver(QString::fromUtf8(mediaName ? mediaName : ""), local);
        const QByteArray bytes = local.toUtf8();
        // One byte is kept for the terminator: a size of 8 takes at most 7 bytes. A longer path is
        // not cut but refused, with the buffer left as it was.
        if (bytes.size() > size - 1)
            return 0;
        std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
        buffer[bytes.size()] = '\0';
        return exists ? 1 : 0;
    } catch (...) {
        // An exception must not travel on into the plug-in's code, so it becomes the same 0 as a
        // failure.
        return 0;
    }
}

tVorlaneMediaFile* FindPluginItem(std::int32_t mediaHandle)
{
    {
        std::lock_guard l(gItemsLock);
        for (tVorlaneMediaFile* item : gItems)
            if (item->HasMediaHandle(mediaHandle))
                return item;
    }
    // No item has this handle: a plug-in calling back during its load already uses a handle that
    // the item has yet to receive.
    return PluginItemBeingLoaded.load();
}

// ---------------------------------------------------------------------------------------------
// The item

tVorlaneMediaFile::tVorlaneMediaFile(QWidget* owner, bool threaded)
    : QWidget(owner), entries_(std::make_unique<tEntries>())
{
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // The plug-in's windows cover the panel; nothing of the parent shows through.
    setAttribute(Qt::WA_OpaquePaintEvent);
    window_ = std::make_unique<win::MessageWindow>(
        QStringLiteral("TVorlaneMediaFile"), QString(), false,
        [this](win::HWND, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) -> win::LRESULT {
            if (panelHandler_)
                panelHandler_(msg, wParam, lParam);
            return 0;
        });
    // The worker's constructor reads this handle once and keeps it, so the window has to exist
    // before worker_ is made at the end.
    hwnd_ = window_->Handle();
    win::BindWidget(hwnd_, this);
    clientWidth_ = width();
    clientHeight_ = height();
    {
        std::lock_guard l(gItemsLock);
        gItems.push_back(this);
    }
    if (threaded)
        worker_ = std::make_unique<tThreaddedVLNControl>(this);
}

// Taking the item off the list comes first, so callbacks made during the close can no longer find
// it by its handle. The worker is ended while the other members still exist, because its commands
// run on them.
tVorlaneMediaFile::~tVorlaneMediaFile()
{
    {
        std::lock_guard l(gItemsLock);
        std::erase(gItems, this);
    }
    // The plug-in goes before the panel's children, so it can take down the windows it made.
    try {
        ClosePlugin();
    } catch (...) {
    }
    if (worker_) {
        worker_->Shutdown();
        worker_.reset();
    }
    tVorlaneMediaFile* self = this;
    // Clears the pointer only if it still names this item; another item may be loading by now.
    PluginItemBeingLoaded.compare_exchange_strong(self, nullptr);
    win::UnbindWidget(hwnd_);
}

QString tVorlaneMediaFile::LibraryPath() const
{
    // The path and the error are written by DoLoadPlugin, which may run on the worker, so reading
    // them takes the lock as well.
    std::lock_guard l(pathLock_);
    return libraryPath_;
}

QString tVorlaneMediaFile::LoadError() const
{
    std::lock_guard l(pathLock_);
    return loadError_;
}

void tVorlaneMediaFile::SetPanelMessageHandler(std::function<void(win::UINT, win::WPARAM, win::LPARAM)> handler)
{
    panelHandler_ = std::move(handler);
}

void tVorlaneMediaFile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PanelResize();
}

// Replaces whatever plug-in was loaded before. The thread question is settled on the calling
// thread before the load is handed on, so a plug-in that refuses other threads is never loaded by
// the worker.
bool tVorlaneMediaFile::LoadPlugin(bool editMode, const QString& libraryPath, const QString& paramText,
                                   VlnCommandCallbackA ansiCallback, VlnCommandCallbackW wideCallback,
                                   VlnChooseMediaCallback chooseMedia, const QString& mediaFolder, bool sizeToPanel,
                                   bool previewOnly)
{
    ClosePlugin();
    // The worker reads the size as laid out here (a hidden panel gets no resize events yet).
    clientWidth_ = width();
    clientHeight_ = height();
    // A plug-in that must stay on the caller's thread makes this item direct for good.
    if (worker_ && !PluginIsMultithreadSafe(libraryPath)) {
        worker_->Shutdown();
        // Destroying the worker waits for its thread, so it has ended before the direct load below
        // begins. Since the worker is not made again, later plug-ins in this item run directly
        // too.
        worker_.reset();
    }
    if (worker_)
        return worker_->LoadPlugin(editMode, libraryPath, paramText, ansiCallback, wideCallback, chooseMedia,
                                   mediaFolder, sizeToPanel);
    return DoLoadPlugin(editMode, libraryPath, paramText, ansiCallback, wideCallback, chooseMedia, mediaFolder,
                        sizeToPanel, previewOnly);
}

// The new size is stored before the command goes out, because DoSize reads it from these members
// and not from the command. With nothing loaded the call has no effect.
void tVorlaneMediaFile::PanelResize()
{
    clientWidth_ = width();
    clientHeight_ = height();
    if (worker_)
        worker_->Size();
    else
        DoSize();
}

void tVorlaneMediaFile::Play()
{
    if (worker_)
        worker_->Play();
    else
        DoPlay();
}

void tVorlaneMediaFile::Stop()
{
    if (worker_)
        worker_->Stop();
    else
        DoStop();
}

void tVorlaneMediaFile::ClosePlugin()
{
    if (worker_)
        worker_->ClosePlugin();
    else
        DoClose();
}

bool tVorlaneMediaFile::Configure()
{
    return worker_ ? worker_->Configure() : DoConfigure();
}

QString tVorlaneMediaFile::GetParams()
{
    return worker_ ? worker_->GetParams() : DoGetParams();
}

int tVorlaneMediaFile::GetMediaCount()
{
    return worker_ ? worker_->GetMediaCount() : DoGetMediaCount();
}

bool tVorlaneMediaFile::GetMediaName(int index, QString& name)
{
    return worker_ ? worker_->GetMediaName(index, name) : DoGetMediaName(index, name);
}

// The answer differs with the route: called directly it is the plug-in's own number, through the
// worker it is only 1 or 0.
int tVorlaneMediaFile::SetVariable(const QString& name, const QString& value)
{
    // A plug-in that asks for variables while it loads gets its answers on the thread that loads it.
    if (!worker_ || worker_->Loading())
        return DoSetVariable(name, value);
    return worker_->SetVariable(name, value) ? 1 : 0;
}

bool tVorlaneMediaFile::HasMediaHandle(std::int32_t handle) const
{
    return mediaHandle_.load() == handle;
}

void tVorlaneMediaFile::ClickAt(QPoint screen)
{
    if (isVisible())
        return;
    for (QObject* child : children()) {
        auto* window = qobject_cast<QWidget*>(child);
        if (!window || window->isWindow())
            continue;
        // Each child needs the point in its own coordinates. The loop does not stop at the first
        // hit, so children that overlap at this point each get the press and the release.
        const QPoint point = window->mapFromGlobal(screen);
        if (!window->rect().contains(point))
            continue;
        // Posted like the clicks of the window system; the page does not take them for its own.
        QCoreApplication::postEvent(window, new QMouseEvent(QEvent::MouseButtonPress, point, screen, Qt::LeftButton,
                                                            Qt::LeftButton, Qt::NoModifier));
        // The event queue takes ownership of posted events and deletes them, so they have to be
        // made with new.
        QCoreApplication::postEvent(window, new QMouseEvent(QEvent::MouseButtonRelease, point, screen,
                                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
}

// With all pointers null again, the Do methods find no entry and do nothing instead of calling
// into an unloaded library.
void tVorlaneMediaFile::ForgetEntries()
{
    *entries_ = tEntries{};
}

// Runs on the worker for a threaded item, otherwise on the caller's thread. The order is: open the
// library, bind the optional exports, tell the plug-in about wide strings and previews, bind the
// rest, then create the instance.
bool tVorlaneMediaFile::DoLoadPlugin(bool editMode, const QString& libraryPath, const QString& paramText,
                                     VlnCommandCallbackA ansiCallback, VlnCommandCallbackW wideCallback,
                                     VlnChooseMediaCallback chooseMedia, const QString& mediaFolder,
                                     bool sizeToPanel, bool previewOnly)
{
    // Set before any plug-in code runs, as the plug-in may call back before its handle is known
    // here.
    PluginItemBeingLoaded = this;
    sizeToPanel_ = sizeToPanel;
    const QString path = PluginLibraryPath(libraryPath);
    QString refused;
    void* library = path.isEmpty() ? nullptr : OpenPluginLibrary(path, &refused);
    {
        std::lock_guard l(pathLock_);
        // Keeps the path as the caller gave it; DrawSnapshot resolves it again when it needs the
        // file.
        libraryPath_ = libraryPath;
        // A file that is there but may not be loaded says why; a missing one says nothing more.
        loadError_ = refused;
    }
    if (!library)
        return false;
    // Stored before the checks that can fail, since DoClose unloads only what library_ holds.
    library_ = library;
    tEntries& e = *entries_;
    // These three come first because wide strings and the preview resolver have to be announced
    // before the load entry runs. If either announcement throws, loading goes on without it.
    e.previewSnapshot = Bind<VlnPreviewSnapshotFn>(library, "VlnPreviewVlnSnapshot");
    e.previewMediaPreview = Bind<VlnPreviewMediaPreviewFn>(library, "VlnPreviewMediaPreview");
    e.wideStringSupportEnable = Bind<VlnWideStringSupportEnableFn>(library, "VlnWideStringSupportEnable");
    if (e.wideStringSupportEnable) {
        try {
            e.wideStringSupportEnable();
        } catch (...) {
        }
    }
    if (e.previewMediaPreview && !worker_) {
        try {
            e.previewMediaPreview(&PreviewMediaCallback);
        } catch (...) {
        }
    }
    // For a mere preview the snapshot export is the one that counts, so a plug-in without it is
    // unloaded before an instance is made.
    if (previewOnly && !e.previewSnapshot) {
        e.previewSnapshot = nullptr;
        DoClose();
        return false;
    }
    e.loadMediaA = Bind<VlnLoadMediaFn>(library, "VlnLoadMedia");
    e.loadMediaW = Bind<VlnLoadMediaFn>(library, "VlnLoadMedia");
    e.playMedia = Bind<VlnMediaFn>(library, "VlnPlayMedia");
    e.stopMedia = Bind<VlnMediaFn>(library, "VlnStopMedia");
    e.closeMedia = Bind<VlnMediaFn>(library, "VlnCloseMedia");
    e.sizeMedia = Bind<VlnSizeMediaFn>(library, "VlnSizeMedia");
    e.configure = Bind<VlnMediaFn>(library, "VlnConfigure");
    e.setVariable = Bind<VlnSetVariableFn>(library, "VlnSetVariable");
    e.setVariableW = Bind<VlnSetVariableWFn>(library, "VlnSetVariableW");
    e.callFunction = Bind<VlnCallFunctionFn>(library, "VlnCallFunction");
    e.callFunctionW = Bind<VlnCallFunctionWFn>(library, "VlnCallFunctionW");
    e.mediaGetCount = Bind<VlnCountFn>(library, "VlnMediaGetCount");
    e.mediaGetNameLength = Bind<VlnIndexedLengthFn>(library, "VlnMediaGetNameLength");
    e.mediaGetMediaName = Bind<VlnGetMediaNameFn>(library, "VlnMediaGetMediaName");
    e.getParamsLength = Bind<VlnCountFn>(library, "VlnGetParamsLength");
    e.getParams = Bind<VlnGetParamsFn>(library, "VlnGetParams");
    e.getPropertyCount = Bind<VlnCountFn>(library, "VlnGetPropertyCount");
    e.getPropertyNameLength = Bind<VlnIndexedLengthFn>(library, "VlnGetPropertyNameLength");
    e.getPropertyDetails = Bind<VlnGetPropertyDetailsFn>(library, "VlnGetPropertyDetails");
    const QByteArray params = DecodePluginParams(paramText);
    // One missing export is enough to refuse the plug-in. No instance exists yet, so DoClose only
    // unloads the library.
    if (!e.AllRequired()) {
        DoClose();
        return false;
    }
    const QByteArray folder = mediaFolder.toUtf8();
    // A plug-in that exports the wide-string switch gets the wide callback, any other the ANSI
    // one. The pointer is passed untyped, so both sides have to agree on this choice.
    void* callback = e.wideStringSupportEnable ? reinterpret_cast<void*>(wideCallback)
                                               : reinterpret_cast<void*>(ansiCallback);
    const VlnLoadMediaFn load = e.wideStringSupportEnable ? e.loadMediaW : e.loadMediaA;
    // The parameters go with their length and may contain zero bytes. They and the folder text are
    // local buffers that end with this method, so a plug-in that needs them later has to copy
    // them.
    mediaHandle_ = load(editMode ? 1 : 0, reinterpret_cast<const std::uint8_t*>(params.constData()),
                        std::int32_t(params.size()), hwnd_, callback, chooseMedia, folder.constData());
    // Handle 0 means that no instance was made. The library stays open with its entries bound
    // until the next close.
    if (mediaHandle_.load() == 0)
        return false;
    // The panel may have been laid out long before the load, so the first size is given here and
    // not left to the next resize.
    if (sizeToPanel_.load())
        e.sizeMedia(mediaHandle_, clientWidth_.load(), clientHeight_.load());
    return true;
}

void tVorlaneMediaFile::DoSize()
{
    if (entries_->sizeMedia && sizeToPanel_.load())
        entries_->sizeMedia(mediaHandle_, clientWidth_.load(), clientHeight_.load());
}

void tVorlaneMediaFile::DoPlay()
{
    if (entries_->playMedia)
        entries_->playMedia(mediaHandle_);
}

void tVorlaneMediaFile::DoStop()
{
    if (entries_->stopMedia)
        entries_->stopMedia(mediaHandle_);
}

bool tVorlaneMediaFile::DoConfigure()
{
    if (!entries_->configure)
        return false;
    entries_->configure(mediaHandle_);
    return true;
}

int tVorlaneMediaFile::DoGetMediaCount()
{
    return entries_->mediaGetCount ? entries_->mediaGetCount(mediaHandle_) : 0;
}

int tVorlaneMediaFile::DoGetPropertyCount()
{
    return entries_->getPropertyCount ? entries_->getPropertyCount(mediaHandle_) : 0;
}

// Asks for the length first, then lets the plug-in fill a buffer of that size and answers the
// bytes in their text form. An empty result can mean no plug-in, no parameters or a negative
// length.
QString tVorlaneMediaFile::DoGetParams()
{
    const tEntries& e = *entries_;
    if (!e.getParamsLength || !e.getParams)
        return {};
    const std::int32_t n = e.getParamsLength(mediaHandle_);
    if (n <= 0)
        return {};
    // One zero byte behind the plug-in's bytes, as a plug-in that writes a text expects.
    QByteArray buffer(qsizetype(n) + 1, '\0');
    e.getParams(mediaHandle_, reinterpret_cast<std::uint8_t*>(buffer.data()));
    // Drops the extra zero byte so that it is not encoded, and cuts overlong parameters to the
    // limit.
    buffer.truncate(std::min<qsizetype>(n, kMaxPluginParamsBytes));
    return EncodePluginParams(buffer);
}

bool tVorlaneMediaFile::DoGetMediaName(int index, QString& name)
{
    name.clear();
    const tEntries& e = *entries_;
    if (!e.mediaGetNameLength || !e.mediaGetMediaName)
        return false;
    const std::int32_t n = e.mediaGetNameLength(mediaHandle_, index);
    // A length from the plug-in is not taken on trust: none, a negative one or more than 16777216
    // bytes ends the query before memory is reserved.
    if (n < 1 || n > (1 << 24))
        return false;
    // For "clip.mpg" n is 8, so the buffer has 10 bytes and the plug-in is told 10; at most the
    // first 8 are read back.
    QByteArray buffer(qsizetype(n) + 2, '\0');
    e.mediaGetMediaName(mediaHandle_, index, buffer.data(), std::int32_t(buffer.size()));
    // The answer ends at its terminator or at the announced length, whichever comes first; the
    // buffer's last byte stays a terminator whatever the plug-in wrote.
    buffer[buffer.size() - 1] = '\0';
    name = QString::fromUtf8(buffer.constData(), qsizetype(qstrnlen(buffer.constData(), size_t(n))));
    return true;
}

int tVorlaneMediaFile::DoGetPropertyDetails(int index, QString& name, void* details)
{
    name.clear();
    const tEntries& e = *entries_;
    if (!e.getPropertyNameLength || !e.getPropertyDetails)
        return 0;
    const std::int32_t n = e.getPropertyNameLength(mediaHandle_, index);
    // Unlike a media name, a property name may be empty: with n = 0 the plug-in is still asked and
    // can fill in the details.
    if (n < 0 || n > (1 << 24))
        return 0;
    // Room for the terminator behind the name's n bytes.
    QByteArray buffer(qsizetype(n) + 1, '\0');
    const std::int32_t answer = e.getPropertyDetails(mediaHandle_, index, buffer.data(), details,
                                                     std::int32_t(buffer.size()));
    // Makes sure the text ends inside the buffer even if the plug-in wrote no terminator.
    buffer[buffer.size() - 1] = '\0';
    name = QString::fromUtf8(buffer.constData(), qsizetype(qstrnlen(buffer.constData(), size_t(n))));
    return answer;
}

int tVorlaneMediaFile::DoSetVariable(const QString& name, const QString& value)
{
    const tEntries& e = *entries_;
    // The W form is preferred when the plug-in has it and takes the string's own UTF-16 data
    // without conversion.
    if (e.setVariableW)
        return e.setVariableW(mediaHandle_, reinterpret_cast<const char16_t*>(name.utf16()),
                              reinterpret_cast<const char16_t*>(value.utf16()));
    // The UTF-8 copies are temporaries that last until the call returns, so the plug-in must not
    // keep these pointers.
    if (e.setVariable)
        return e.setVariable(mediaHandle_, name.toUtf8().constData(), value.toUtf8().constData());
    return 0;
}

// Chooses between the two forms just as DoSetVariable does; 0 also stands for a plug-in that is
// not loaded.
int tVorlaneMediaFile::DoCallFunction(const QString& a, const QString& b, const QString& c)
{
    const tEntries& e = *entries_;
    if (e.callFunctionW)
        return e.callFunctionW(mediaHandle_, reinterpret_cast<const char16_t*>(a.utf16()),
                               reinterpret_cast<const char16_t*>(b.utf16()),
                               reinterpret_cast<const char16_t*>(c.utf16()));
    if (e.callFunction)
        return e.callFunction(mediaHandle_, a.toUtf8().constData(), b.toUtf8().constData(),
                              c.toUtf8().constData());
    return 0;
}

// Takes everything down in the reverse order of loading. A second call finds library_ null and
// returns, which is why the item, the worker and the destructors may all ask for a close.
void tVorlaneMediaFile::DoClose()
{
    PluginItemBeingLoaded = nullptr;
    void* library = library_.load();
    if (!library)
        return;
    // The entries and the handle are copied first, so the stop and close calls use one unchanging
    // set.
    const tEntries e = *entries_;
    const std::int32_t handle = mediaHandle_.load();
    // Only an instance that exists is stopped and closed: after a failed load the plug-in has
    // nothing to close, and handle 0 is no instance of it.
    if (handle != 0) {
        if (e.stopMedia)
            e.stopMedia(handle);
        if (e.closeMedia)
            e.closeMedia(handle);
    }
    // The handle and the entries are cleared before dlclose, because after it the bound addresses
    // may no longer be mapped.
    mediaHandle_ = 0;
    ForgetEntries();
    library_ = nullptr;
    ::dlclose(library);
}

// Fills the given image with a still of the plug-in, from its own snapshot export if it has one
// and otherwise from the library's icon. The image may be converted to another format on the way.
bool tVorlaneMediaFile::DrawSnapshot(QImage& bitmap)
{
    if (bitmap.isNull())
        return false;
    // The three accepted formats all store four bytes per pixel. The conversion has to come before
    // the plug-in is given the address and row length of the pixels.
    if (bitmap.format() != QImage::Format_ARGB32 && bitmap.format() != QImage::Format_RGB32 &&
        bitmap.format() != QImage::Format_ARGB32_Premultiplied)
        bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
    if (entries_->previewSnapshot) {
        VlnBitmap target{bitmap.width(), bitmap.height(), std::int32_t(bitmap.bytesPerLine()), bitmap.bits()};
        const std::int32_t answer = entries_->previewSnapshot(mediaHandle_, bitmap.width(), bitmap.height(), &target);
        // 0 means that the plug-in has drawn the still and 1 that there is none; any other answer
        // falls through to the icon.
        if (answer == 0)
            return true;
        if (answer == 1)
            return false;
    }
    // The library's icon, drawn on white at icon size and stretched over the still. Our icons are
    // pictures that draw at any size, so the first size tried is the one used.
    const QImage icon = platform::ReadFileIcon(PluginLibraryPath(LibraryPath()));
    if (icon.isNull())
        return false;
    constexpr int kIconSize = 64;
    // The square has no alpha channel, so transparent parts of the icon come out white instead of
    // letting the old content of the still show through.
    QImage work(kIconSize, kIconSize, QImage::Format_RGB32);
    work.fill(Qt::white);
    {
        QPainter p(&work);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(work.rect(), icon);
    }
    QPainter p(&bitmap);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched to the whole image whatever its proportions: on a still of 320 by 240 the square
    // becomes wider than high.
    p.drawImage(bitmap.rect(), work);
    return true;
}
