#pragma once

#include <QStyle>

class QHBoxLayout;
class QLabel;
class QString;
class QWidget;

// The black band across the top of the editor's choosing dialogs: an icon, a bold caption that
// takes the free width, then whatever the dialog adds to the layout (a search box, a filter list).
struct tDialogHeader {
    QWidget* widget = nullptr;
    QHBoxLayout* layout = nullptr;
    QLabel* caption = nullptr;
};

tDialogHeader MakeDialogHeader(QWidget* parent, QStyle::StandardPixmap icon, const QString& caption);
