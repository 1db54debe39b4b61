#include "testsupport/TestEnv.h"

#include <QDir>
#include <QTemporaryDir>

namespace testsupport {

QString BinFolder()
{
    return qEnvironmentVariable("VORLANE_BIN");
}

QString SourceFolder()
{
    return qEnvironmentVariable("VORLANE_SOURCE");
}

QString MakeTempFolder(const QString& prefix)
{
    QString root = qEnvironmentVariable("VORLANE_TEST_ROOT");
    if (root.isEmpty())
        root = QDir::tempPath();
    QTemporaryDir dir(root + "/" + prefix + "-XXXXXX");
    dir.setAutoRemove(false);
    return dir.path();
}

}  // namespace testsupport
