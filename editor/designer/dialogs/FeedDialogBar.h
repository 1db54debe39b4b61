#pragma once
// What the two feed dialogs share: the source list and the bottom bar.
#include <functional>

class QComboBox;
class QPushButton;
class QWidget;
class TVorlaneForm;

// The source list, holding only "RSS 2.0 Feed" (selected).
QComboBox* MakeFeedSourceList(QWidget* parent);

// The gradient bar at the bottom of form's body: "&RSS Feed Configuration..." at the left runs
// onConfig; "&OK" (the default, running onOk) and "&Cancel" at the right.
struct tFeedDialogBar {
    QWidget* bar = nullptr;
    QPushButton* config = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};
tFeedDialogBar MakeFeedDialogBar(TVorlaneForm* form, std::function<void()> onOk, std::function<void()> onConfig);
