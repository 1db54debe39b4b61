#include "editor/app/EditorCommandLine.h"

tEditorCommandLine ParseEditorCommandLine(const QStringList& arguments)
{
    tEditorCommandLine line;
    const QString first = arguments.value(1);
    line.proxyConfig = first.compare(QLatin1String("PROXYCONFIG"), Qt::CaseInsensitive) == 0;
    line.showHidden = first == QLatin1String("SHOWHIDDEN");
    line.pageOnly = first == QLatin1String("EDITPAGE") && arguments.size() >= 4;
    if (line.pageOnly) {
        line.projectId = arguments.value(2);
        line.pageId = arguments.value(3);
        line.userName = arguments.value(4);
    }
    return line;
}
