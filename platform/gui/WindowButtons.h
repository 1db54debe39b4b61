#pragma once
// Which buttons a window manager puts on a window's title bar. The toolkit's flags cannot ask for
// a title bar without any button (it then leaves every decoration to the window manager, which
// adds minimise and maximise), nor keep a window manager from offering minimise and maximise on a
// tool window; forms whose title bars carry none ask for it here.

class QWidget;

namespace platform {

// The window's frame: a border and a title bar, the close box only when closeBox is set, no
// minimise, maximise or window menu; resizable only when resizable is set. Sets the window's
// Motif hints on X (creating the native window when it has none yet); does nothing elsewhere.
// Call again after the window's flags change: the toolkit writes its own hints then.
void KeepOffMinimiseAndMaximise(QWidget* window, bool closeBox, bool resizable);

}  // namespace platform
