#pragma once
// The editor's window that waits for a preview: the player is handed its handle and tells it,
// by message 1044, that the preview is up.
#include "platform/win/MessageWindow.h"

#include <QString>

#include <atomic>

namespace playnor_rig {

class tWaitingWindow {
public:
    static constexpr win::UINT kPreviewUp = 0x0400 + 20;  // 1044, the preview is up

    tWaitingWindow()
        : window_(QStringLiteral("TPreviewWait"), QStringLiteral("Waiting for preview"), true,
                  [this](win::HWND hwnd, win::UINT msg, win::WPARAM w, win::LPARAM l) {
                      if (msg == kPreviewUp)
                          ++answers;
                      return win::DefWindowProc(hwnd, msg, w, l);
                  })
    {
    }
    QString Handle() const { return QString::number(window_.Handle()); }
    std::atomic<int> answers{0};

private:
    win::MessageWindow window_;
};

}  // namespace playnor_rig
