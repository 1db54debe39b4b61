// Ardentor: the editor.
#include "editor/app/EditorMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return EditorMain(QApplication::arguments());
}
