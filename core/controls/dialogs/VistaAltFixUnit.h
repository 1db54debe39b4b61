#pragma once
#include <QString>

class QWidget;

// The editors' message boxes in the task-dialog form: the caption is both the title and the
// main instruction, the text the content; buttons and icon follow the style word. Abort/Retry/
// Ignore, Yes/No and the other sets keep their own buttons and answers; a box of the unused
// sets 6 and 7 shows one button and answers 0.
int TaskDialogMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned type);

// Start-up of the message-box and Alt-key adaptations. Nothing to do on this platform: the
// programs call TaskDialogMessageBox directly (no system code is patched), and Qt repaints a
// form's controls itself when the keyboard cues toggle.
void InstallVistaAltFix();
