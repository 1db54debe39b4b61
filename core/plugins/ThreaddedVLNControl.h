#pragma once
// Runs every plug-in call of one threaded plug-in item on a thread of its own, so that a plug-in
// that blocks or draws slowly does not stall the user interface. The thread owns a hidden message
// window; a call crosses to it as a sent WM_USER message carrying a command number and the address
// of an argument record, and the caller waits for the answer (still answering messages sent to its
// own windows). The worker never touches widgets: it reads the panel's size and window as the GUI
// thread left them, and posts the plug-in's mouse and key input to the panel's window.
#include "core/plugins/PluginAbi.h"
#include "platform/win/WinTypes.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

class tVorlaneMediaFile;

inline constexpr const char* kPluginWindowClass = "VLN_HIDDEN_CONTROL_WINDOW_CLASS";
inline constexpr const char* kPluginWindowName = "VlnThreadWindow";

// Argument records; each lives on the caller's stack for the length of one call.
struct tLoadStruct {
    bool editMode = false;
    QString libraryPath;
    QString paramText;
    VlnCommandCallbackA ansiCallback = nullptr;
    VlnCommandCallbackW wideCallback = nullptr;
    VlnChooseMediaCallback chooseMedia = nullptr;
    QString mediaFolder;
    bool sizeToPanel = false;
};
struct tGetParamsStruct {
    QString paramText;
};
struct tGetMediaItem {
    std::int32_t index = 0;
    QString name;
};
struct tSetVarStruct {
    QString name;
    QString value;
};
struct tPropertyStruct {
    std::int32_t index = 0;
    QString name;
    void* details = nullptr;
};
struct tCallStruct {
    QString a;
    QString b;
    QString c;
};

class tThreaddedVLNControl : public QThread {
public:
    // Keeps the item (never owned) and starts the thread at once.
    explicit tThreaddedVLNControl(tVorlaneMediaFile* mediaFile);
    // Shuts down and waits for the thread to end.
    ~tThreaddedVLNControl() override;

    // Sends one command to the worker's window and answers its result; waits first until the
    // window exists; 0 at once when the thread was shut down (or could not make its window).
    win::LRESULT SendCommand(int command, void* record);

    void Size();
    bool LoadPlugin(bool editMode, const QString& libraryPath, const QString& paramText,
                    VlnCommandCallbackA ansiCallback, VlnCommandCallbackW wideCallback,
                    VlnChooseMediaCallback chooseMedia, const QString& mediaFolder, bool sizeToPanel);
    void Play();
    void Stop();
    // Stop, then close and unload.
    void ClosePlugin();
    bool Configure();
    QString GetParams();
    int GetMediaCount();
    bool GetMediaName(int index, QString& name);
    bool SetVariable(const QString& name, const QString& value);
    // Closes the plug-in and ends the thread's message loop; every later command answers 0.
    // Harmless when repeated.
    void Shutdown();

    tVorlaneMediaFile* MediaFile() const { return mediaFile_; }
    win::HWND Window() const { return window_.load(); }
    // Raised for the whole length of a load command.
    bool Loading() const { return loading_.load(); }
    bool Terminated() const { return terminated_.load(); }

protected:
    void run() override;

private:
    win::LRESULT RunCommand(win::WPARAM command, win::LPARAM record);
    void WatchInput(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

    tVorlaneMediaFile* const mediaFile_;
    const win::HWND panel_;
    std::atomic<win::HWND> window_{0};
    std::atomic<bool> loading_{false};
    std::atomic<bool> terminated_{false};
    std::mutex readyLock_;
    std::condition_variable readyEvent_;
    bool ready_ = false;
};
