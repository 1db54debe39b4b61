#pragma once
// The editor program's body: the proxy dialog when asked, the access test, then the page-only
// mode or the welcome screen and the start screen.
#include <QStringList>

#include <memory>

class QWidget;

// What the editor's libraries take from the program, installed in one place: the page list
// editor's page designer and "Change Media" dialog, and the task-dialog form of every message
// box. main calls it before EditorMain; tests of what goes through these links call it too.
void SetUpArdentor();

// Runs the program; its exit code. arguments: the command line, the program first.
int EditorMain(const QStringList& arguments);

// The start screen as the main window, first through the welcome screen when the settings ask
// for it; null when the welcome screen was closed without going on.
std::unique_ptr<QWidget> CreateStartScreen(const QStringList& arguments);
