// Ardentor: the editor.
#include "editor/app/EditorMain.h"
#include "platform/gui/ScreenPixels.h"

#include <QApplication>

int main(int argc, char** argv)
{
    platform::UseScreenPixels();
    QApplication app(argc, argv);
    SetUpArdentor();
    return EditorMain(QApplication::arguments());
}
