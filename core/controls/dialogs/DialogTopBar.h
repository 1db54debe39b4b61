#pragma once
#include <QString>

class QLabel;
class QWidget;

// The top of the branded dialogs (question box, log-in, editor settings): the "MENU_TOPBAR"
// picture stretched across the dialog, 61 pixels high, and the dialog's title on it at 17,16 in
// bold Times New Roman of 21 pixels. The title is white with a black shadow, so that it reads on
// the picture's dark red as well as on its lighter end.
struct tDialogTopBar {
    QLabel* picture = nullptr;
    QLabel* title = nullptr;
};

tDialogTopBar MakeDialogTopBar(QWidget* parent, int width, const QString& title);
