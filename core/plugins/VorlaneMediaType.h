#pragma once
// The host side of a media plug-in: a panel that stands for one plug-in item of a page. It loads
// the plug-in library from the program folder's "vln" folder, binds its exports, creates one
// media instance and forwards play, stop, size, configure, parameter, media-list and variable
// requests to it, either on the caller's thread (a direct item) or on the item's own worker
// thread (a threaded item whose plug-in does not declare itself unsafe for threads).
#include "core/plugins/PluginAbi.h"
#include "platform/win/WinTypes.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class tThreaddedVLNControl;
namespace win {
class MessageWindow;
}

// Messages the worker posts to the item's panel window.
inline constexpr win::UINT kPluginLeftClick = 0x0400 + 1;    // key state, point in the panel
inline constexpr win::UINT kPluginRightClick = 0x0400 + 2;   // key state, point in the panel
inline constexpr win::UINT kPluginEscape = 0x0400 + 3;
inline constexpr win::UINT kPluginMouseActivity = 0x0400 + 332;

class tVorlaneMediaFile : public QWidget {
    // Its own meta-object: a search of a form's children for plug-in items must not answer the
    // form's other widgets.
    Q_OBJECT

public:
    // A threaded item starts its worker thread at once.
    tVorlaneMediaFile(QWidget* owner, bool threaded);
    ~tVorlaneMediaFile() override;

    // Loads the plug-in and creates its media instance; true when an instance exists.
    bool LoadPlugin(bool editMode, const QString& libraryPath, const QString& paramText,
                    VlnCommandCallbackA ansiCallback, VlnCommandCallbackW wideCallback,
                    VlnChooseMediaCallback chooseMedia, const QString& mediaFolder, bool sizeToPanel,
                    bool previewOnly);
    // The panel's size changed: the plug-in's media follow it.
    void PanelResize();
    void Play();
    void Stop();
    void ClosePlugin();
    // True when the plug-in has a settings dialog (and showed it).
    bool Configure();
    // The plug-in's settings as parameter text (cut to the first 49,100 bytes).
    QString GetParams();
    int GetMediaCount();
    bool GetMediaName(int index, QString& name);
    // Nonzero when the plug-in accepted the variable.
    int SetVariable(const QString& name, const QString& value);
    bool HasMediaHandle(std::int32_t handle) const;
    // A click on the item's place that its windows did not get because the panel is hidden: each
    // child window of the panel that holds the screen point gets a left press and release there.
    // Nothing while the panel is visible (its windows take their clicks themselves).
    void ClickAt(QPoint screen);
    // Draws a still of the item into bitmap (any 32-bit format); true when something was drawn.
    // Always on the caller's thread.
    bool DrawSnapshot(QImage& bitmap);

    // The direct forms: the calls into the plug-in, on the calling thread.
    bool DoLoadPlugin(bool editMode, const QString& libraryPath, const QString& paramText,
                      VlnCommandCallbackA ansiCallback, VlnCommandCallbackW wideCallback,
                      VlnChooseMediaCallback chooseMedia, const QString& mediaFolder, bool sizeToPanel,
                      bool previewOnly);
    void DoSize();
    void DoPlay();
    void DoStop();
    void DoClose();
    bool DoConfigure();
    QString DoGetParams();
    int DoGetMediaCount();
    int DoGetPropertyCount();
    bool DoGetMediaName(int index, QString& name);
    int DoGetPropertyDetails(int index, QString& name, void* details);
    int DoSetVariable(const QString& name, const QString& value);
    int DoCallFunction(const QString& a, const QString& b, const QString& c);

    // The worker thread; null for a direct item.
    tThreaddedVLNControl* Worker() const { return worker_.get(); }
    bool LibraryLoaded() const { return library_.load() != nullptr; }
    std::int32_t MediaHandle() const { return mediaHandle_.load(); }
    QString LibraryPath() const;
    // Why the last load found the library file unfit to load (cut short, not a library of this
    // machine...); empty when it loaded, or when no file was there.
    QString LoadError() const;
    // The panel's window, which plug-ins get as their parent and the worker posts to.
    win::HWND Handle() const { return hwnd_; }
    // The panel's client size as last laid out on the GUI thread (readable from the worker).
    QSize ClientSize() const { return QSize(clientWidth_.load(), clientHeight_.load()); }
    // Receives the messages posted to the panel's window (clicks, Escape, mouse activity), on
    // the GUI thread.
    void SetPanelMessageHandler(std::function<void(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)> handler);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct tEntries;
    void ForgetEntries();

    std::unique_ptr<tThreaddedVLNControl> worker_;
    std::unique_ptr<tEntries> entries_;
    std::atomic<bool> sizeToPanel_{false};
    mutable std::mutex pathLock_;
    QString libraryPath_;
    QString loadError_;
    std::atomic<void*> library_{nullptr};
    std::atomic<std::int32_t> mediaHandle_{0};
    std::unique_ptr<win::MessageWindow> window_;
    win::HWND hwnd_ = 0;
    std::atomic<int> clientWidth_{0};
    std::atomic<int> clientHeight_{0};
    std::function<void(win::UINT, win::WPARAM, win::LPARAM)> panelHandler_;
};

// The item whose VlnLoadMedia call is running: set at the start of every load and cleared at the
// start of every close, so a command callback finds its item before the media handle is known.
extern std::atomic<tVorlaneMediaFile*> PluginItemBeingLoaded;

// The live item with that media handle, else the item being loaded; null when neither exists.
tVorlaneMediaFile* FindPluginItem(std::int32_t mediaHandle);

// Where a plug-in's library may come from: a path inside the program folder's "vln" folder as
// it is, anything else by its file name in that folder. Empty when no such file exists there.
QString PluginLibraryPath(const QString& path);

// Whether the plug-in may run on a worker thread: asked of the library once per path (in any
// letter case) and cached. A library without the answer, or one that does not load, is safe.
bool PluginIsMultithreadSafe(const QString& libraryPath);
void ClearPluginThreadSafetyCache();

// Turns a media name into a local file path while a page is designed or thumbnailed; unset elsewhere.
using tPreviewMediaResolver = std::function<bool(const QString& mediaName, QString& localPath)>;
void SetPreviewMediaResolver(tPreviewMediaResolver resolver);
// The resolver set now, so that a caller that sets its own for a while can put it back.
tPreviewMediaResolver GetPreviewMediaResolver();
// The resolver as plug-ins call it (see VlnPreviewMediaCallback).
std::int32_t PreviewMediaCallback(const char* mediaName, char* buffer, std::int32_t size);
