// Scrivane: the script editor, started by the editor for one project.
#include "scripteditor/ScrivaneMain.h"
#include "scripteditor/scriptform/ScrivaneSetUp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Started any other way it ends at once, without a window (and without needing a display).
    if (!IsScrivaneCommandLine(arguments))
        return 0;
    QApplication app(argc, argv);
    SetUpScrivane();
    return ScrivaneMain(QApplication::arguments());
}
