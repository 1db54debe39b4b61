// Scrivane: the script editor, started by the editor for one project.
#include "scripteditor/ScriptSelector.h"
#include "scripteditor/ScrivaneMain.h"
#include "scripteditor/scriptform/ScriptEdit.h"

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
    return ScrivaneMain(QApplication::arguments(), [](TScriptSelector& form) {
        form.EditScript = [&form](const QString& path, QString& description) {
            const tScriptEditContext context{form.Durations(), form.Project(), form.Pages(), form.User(),
                                             form.LoginPassword()};
            return EditScript(context, path, description, nullptr, true, &form);
        };
    });
}
