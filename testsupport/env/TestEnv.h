#pragma once
#include <QByteArray>
#include <QString>

namespace testsupport {

// The folder of the built programs (build/bin), for tests that start the real programs.
QString BinFolder();
// The source tree's root, for tests that read fixtures from a module's testdata folder.
QString SourceFolder();
// A fresh folder inside this test process's private root.
QString MakeTempFolder(const QString& prefix);
// Bytes of no format, the same for the same size and seed: what a damaged file holds.
QByteArray NoiseBytes(int size, int seed = 0);

}  // namespace testsupport
