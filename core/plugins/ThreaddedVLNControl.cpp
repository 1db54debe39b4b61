/*
 * Moves plug-in calls from the caller's thread to a worker thread and brings the answers back.
 * Each public method packs its arguments into a record on its own stack and hands it to
 * SendCommand, which waits for the worker's window and sends the command number there; RunCommand
 * then calls the matching Do method of the item on the worker. Input seen by the worker's message
 * hook goes the other way, posted to the panel. Closing has to come before terminated_ is set,
 * because from then on no command is sent.
 */
#include "core/plugins/ThreaddedVLNControl.h"

#include "core/plugins/VorlaneMediaType.h"
#include "platform/win/InputMessages.h"
#include "platform/win/MessageBus.h"
#include "platform/win/MessageWindow.h"
#include "platform/win/WidgetWindows.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>

#include <chrono>

tThreaddedVLNControl::tThreaddedVLNControl(tVorlaneMediaFile* mediaFile)
    : mediaFile_(mediaFile), panel_(mediaFile ? mediaFile->Handle() : 0)
{
    // By now the members that run() uses are built. The panel's handle was read above on the
    // creating thread and never changes, so the worker reads it without a lock.
    start();
}

tThreaddedVLNControl::~tThreaddedVLNControl()
{
    // The thread works on this object's members, so it has to end before they are destroyed.
    Shutdown();
    wait();
}

void tThreaddedVLNControl::run()
{
    {
        win::MessageWindow window(QString::fromLatin1(kPluginWindowClass), QString::fromLatin1(kPluginWindowName), false,
                                  [this](win::HWND, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
                                      if (msg != win::WM_USER)
                                          return win::DefWindowProc(0, msg, wParam, lParam);
                                      return RunCommand(wParam, lParam);
                                  });
        if (!window.Handle()) {
            // Without a window no command can be served: callers must not wait for one.
            terminated_ = true;
            std::lock_guard l(readyLock_);
            readyEvent_.notify_all();
            return;
        }
        // The hook is in place before the window's handle is published, so input is already
        // watched when the first load command lets a plug-in make its windows.
        win::SetThreadMessageHook([this](win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
            WatchInput(hwnd, msg, wParam, lParam);
        });
        window_ = window.Handle();
        {
            std::lock_guard l(readyLock_);
            ready_ = true;
        }
        readyEvent_.notify_all();
        // The loop ends when Shutdown marks the thread terminated and wakes it; a wake-up that
        // comes before the first wait is kept by the dispatcher, so none is lost.
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        while (!terminated_.load() && dispatcher)
            dispatcher->processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        // The hook goes before the handle and the window, since it refers to this object.
        win::SetThreadMessageHook({});
        window_ = 0;
    }
    // Also covers a loop that ended for want of a dispatcher: without this mark a later
    // SendCommand would wait forever for a window that is gone.
    terminated_ = true;
}

// Runs on the worker, called by its window for each WM_USER message. The record is the caller's
// own object, which stays alive because the sender is still waiting; results such as a name are
// written straight into it. A zero answer can mean failure, a null record, no item or an unknown
// command, while the two counts are passed back as they are.
win::LRESULT tThreaddedVLNControl::RunCommand(win::WPARAM command, win::LPARAM record)
{
    tVorlaneMediaFile* item = mediaFile_;
    if (!item)
        return 0;
    // A plug-in's exception never reaches the caller's thread.
    try {
        switch (command) {
        case 1:
            item->DoSize();
            return 0;
        case 2: {
            const auto* r = reinterpret_cast<const tLoadStruct*>(record);
            if (!r)
                return 0;
            return item->DoLoadPlugin(r->editMode, r->libraryPath, r->paramText, r->ansiCallback, r->wideCallback,
                                      r->chooseMedia, r->mediaFolder, r->sizeToPanel, false)
                       ? 1
                       : 0;
        }
        case 3:
            item->DoPlay();
            return 0;
        case 4:
            item->DoStop();
            return 0;
        case 5:
            item->DoClose();
            return 0;
        case 6:
            return item->DoConfigure() ? 1 : 0;
        case 7:
            if (auto* r = reinterpret_cast<tGetParamsStruct*>(record))
                r->paramText = item->DoGetParams();
            return 0;
        case 8:
            return item->DoGetMediaCount();
        case 9:
            return item->DoGetPropertyCount();
        case 10:
            if (auto* r = reinterpret_cast<tPropertyStruct*>(record))
                return item->DoGetPropertyDetails(r->index, r->name, r->details) != 0 ? 1 : 0;
            return 0;
        case 11:
            if (auto* r = reinterpret_cast<tGetMediaItem*>(record))
                return item->DoGetMediaName(r->index, r->name) ? 1 : 0;
            return 0;
        case 12:
            if (auto* r = reinterpret_cast<tSetVarStruct*>(record))
                return item->DoSetVariable(r->name, r->value) != 0 ? 1 : 0;
            return 0;
        case 14:
            if (auto* r = reinterpret_cast<tCallStruct*>(record))
                return item->DoCallFunction(r->a, r->b, r->c) != 0 ? 1 : 0;
            return 0;
        default:
            return 0;
        }
    } catch (...) {
        return 0;
    }
}

// A button press posts two messages, first the mouse activity and then the click. Everything is
// posted, not sent, so the worker does not wait for the panel's thread.
void tThreaddedVLNControl::WatchInput(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    if (!panel_)
        return;
    const bool mouse = msg == win::WM_MOUSEMOVE || msg == win::WM_LBUTTONDOWN || msg == win::WM_LBUTTONUP ||
                       msg == win::WM_RBUTTONDOWN || msg == win::WM_RBUTTONUP;
    if (mouse)
        win::PostMessage(panel_, kPluginMouseActivity, 0, 0);
    // The point arrives relative to the window that was hit and has to leave relative to the
    // panel, so it goes through screen coordinates. With that window at 10,20 in the panel, 5,6
    // becomes 15,26.
    auto inPanel = [&] {
        QPoint point(win::PointX(lParam), win::PointY(lParam));
        win::ClientToScreen(hwnd, point);
        win::ScreenToClient(panel_, point);
        return win::MakePointLParam(point.x(), point.y());
    };
    if (msg == win::WM_RBUTTONDOWN)
        win::PostMessage(panel_, kPluginRightClick, wParam, inPanel());
    else if (msg == win::WM_KEYDOWN && wParam == win::VK_ESCAPE)
        win::PostMessage(panel_, kPluginEscape, 0, 0);
    else if (msg == win::WM_LBUTTONDOWN)
        win::PostMessage(panel_, kPluginLeftClick, wParam, inPanel());
}

win::LRESULT tThreaddedVLNControl::SendCommand(int command, void* record)
{
    // Waits in steps of 5 ms because Shutdown sets terminated_ without signalling readyEvent_; the
    // timeout is what lets a waiting caller notice it. Leaving the loop also releases the lock, so
    // it is not held while the message is being answered.
    for (;;) {
        if (terminated_.load())
            return 0;
        std::unique_lock l(readyLock_);
        if (ready_ && window_.load())
            break;
        readyEvent_.wait_for(l, std::chrono::milliseconds(5));
    }
    const win::HWND window = window_.load();
    if (!window || terminated_.load())
        return 0;
    return win::SendMessage(window, win::WM_USER, win::WPARAM(command), win::LPARAM(record));
}

void tThreaddedVLNControl::Size()
{
    SendCommand(1, nullptr);
}

bool tThreaddedVLNControl::LoadPlugin(bool editMode, const QString& libraryPath, const QString& paramText,
                                      VlnCommandCallbackA ansiCallback, VlnCommandCallbackW wideCallback,
                                      VlnChooseMediaCallback chooseMedia, const QString& mediaFolder,
                                      bool sizeToPanel)
{
    tLoadStruct record{editMode, libraryPath, paramText, ansiCallback, wideCallback, chooseMedia, mediaFolder, sizeToPanel};
    // While this is set, the item's SetVariable calls the plug-in directly instead of sending a
    // command to a worker that is still busy with the load.
    loading_ = true;
    const win::LRESULT answer = SendCommand(2, &record);
    loading_ = false;
    return answer != 0;
}

void tThreaddedVLNControl::Play()
{
    SendCommand(3, nullptr);
}

void tThreaddedVLNControl::Stop()
{
    SendCommand(4, nullptr);
}

void tThreaddedVLNControl::ClosePlugin()
{
    if (terminated_.load())
        return;
    // A short pause after each step lets the plug-in's own threads see the change.
    SendCommand(4, nullptr);
    QThread::msleep(10);
    SendCommand(5, nullptr);
    QThread::msleep(10);
}

bool tThreaddedVLNControl::Configure()
{
    return SendCommand(6, nullptr) != 0;
}

QString tThreaddedVLNControl::GetParams()
{
    tGetParamsStruct record;
    SendCommand(7, &record);
    return record.paramText;
}

int tThreaddedVLNControl::GetMediaCount()
{
    return int(SendCommand(8, nullptr));
}

bool tThreaddedVLNControl::GetMediaName(int index, QString& name)
{
    // The record holds a copy of the name, so the result has to be copied back. A failed query
    // leaves it empty, but after a shutdown nothing runs and the caller's text comes back
    // unchanged.
    tGetMediaItem record{index, name};
    const bool ok = SendCommand(11, &record) != 0;
    name = record.name;
    return ok;
}

bool tThreaddedVLNControl::SetVariable(const QString& name, const QString& value)
{
    tSetVarStruct record{name, value};
    return SendCommand(12, &record) != 0;
}

void tThreaddedVLNControl::Shutdown()
{
    // This order matters: with terminated_ set first, the stop and close commands would return
    // without reaching the plug-in. The wake-up comes last so that the loop, once awake, finds the
    // mark.
    ClosePlugin();
    terminated_ = true;
    if (QAbstractEventDispatcher* dispatcher = eventDispatcher())
        dispatcher->wakeUp();
}
