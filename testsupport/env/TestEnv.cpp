#include "testsupport/env/TestEnv.h"

#include <QDir>
#include <QTemporaryDir>

namespace testsupport {

QString BinFolder()
{
    return qEnvironmentVariable("VORLANE_BIN", QStringLiteral(VORLANE_BIN_DIR));
}

QString SourceFolder()
{
    return qEnvironmentVariable("VORLANE_SOURCE", QStringLiteral(VORLANE_SOURCE_DIR));
}

QByteArray NoiseBytes(int size, int seed)
{
    QByteArray bytes(size, 0);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7919 + seed * 104729 + 31) % 256);
    return bytes;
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
