#pragma once
// Delivery of window messages. Inside a process a message goes straight to the owning thread's
// queue; to another process of the desktop it travels over that process's Unix socket
// ("<pid>.sock" in the desktop folder). A thread that waits for a sent message to be answered
// keeps answering the messages sent to its own windows, so programs that send to each other, or
// that answer a request by sending back to the asker, never deadlock.
#include "platform/win/WinTypes.h"

#include <functional>

namespace win {

class MessageWindow;

// Queues the message for the window's thread; WM_COPYDATA cannot be posted.
// HWND_BROADCAST posts to every top-level window.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Runs the window procedure and returns its answer (0 when the window does not exist).
// For WM_COPYDATA lParam points to a COPYDATASTRUCT; the receiver gets the same bytes.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// As SendMessage, but gives up after timeoutMs (and at once, with SMTO_ABORTIFHUNG, when the
// receiving thread has left a message waiting for five seconds). Non-zero on success, with the
// answer in result; 0 on failure, with GetLastError() telling why.
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                           DWORD_PTR* result);

// Waits timeoutMs, answering meanwhile the messages that other threads and programs send to this
// thread's windows, as a thread waiting in SendMessage does; posted messages and other events
// wait for the event loop. A program that waits for another to end, while that one asks it
// something first, thus answers at once instead of holding both up until the sender gives up.
void WaitServingSentMessages(int timeoutMs);

// Takes this process off the desktop at once, as its normal end does: its message socket closes
// and its windows leave the window table. For a process that ends without running destructors.
void LeaveDesktop();

// A message loop that watches what it dispatches (as a loop of GetMessage and DispatchMessage
// can): the hook runs on this thread after each posted message handled by one of its windows.
// An empty hook removes it.
void SetThreadMessageHook(std::function<void(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)> hook);

// The error of this thread's last failed call of the message layer.
DWORD GetLastError();
void SetLastError(DWORD error);

namespace detail {

// Window bookkeeping of MessageWindow.
bool StartBus();
void RegisterLocalWindow(HWND hwnd, MessageWindow* window);
void UnregisterLocalWindow(HWND hwnd);

// True when the process at the other end of a connected Unix socket runs as this process's
// user: the desktop serves nobody else.
bool PeerIsSameUser(int fd);
bool IsSameUser(unsigned peerUid);

// How long a message may wait for its thread before the thread counts as hung.
void SetHungThresholdMs(int ms);

}  // namespace detail

}  // namespace win
