#pragma once
// What the script editor's libraries take from the program, installed in one place: the main
// window's script edit form and the task-dialog form of every message box. main calls it before
// ScrivaneMain; tests of what goes through these links call it too.
void SetUpScrivane();
