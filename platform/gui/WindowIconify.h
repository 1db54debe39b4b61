#pragma once
// Minimising one window the way the window manager's own minimise does.

class QWidget;

namespace platform {

// Asks the window manager to minimise (iconify) the shown window and changes nothing else: a
// maximised window stays maximised to come back so. Asking for a window state through the toolkit
// would also ask for the window's other states anew, and a manager that takes such a request for
// a window it has just minimised brings that window back at once. Off X, the toolkit's minimise.
void IconifyWindow(QWidget* window);

}  // namespace platform
