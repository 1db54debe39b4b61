#pragma once
// A window of the program whose minimise minimises the whole program: every other window of the
// program that shows goes down with it, and the first of them that a person brings back (from the
// task bar, say) brings the whole program back, each window as it was (a maximised one
// maximised), the window that was minimised first on top.

#include <Qt>

class QWidget;

// Called by a window whose state has just become minimised (oldState: its state before).
void MinimiseProgram(QWidget* window, Qt::WindowStates oldState);
