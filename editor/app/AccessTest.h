#pragma once
// The editor refuses to start when this account cannot write where the editor must: its keys in
// the registry, the program folder's sub-folders and its settings files. The test also builds
// the folder layout of a fresh program folder.
#include <QString>

// Each test adds one line ending in CR LF to failures when its item cannot be written.
// programFolder ends with a path delimiter.
void TestRegistryAccess(QString& failures);
void TestFolderAccess(const QString& programFolder, const QString& relativePath, QString& failures);
void TestFileAccess(const QString& programFolder, const QString& fileName, QString& failures);

// Runs every test in order; the failure list, empty when all passed.
QString RunAccessTest(const QString& programFolder);

// The warning that lists the failed items.
QString AccessWarningText(const QString& failures);

// Runs the test on the program folder; when an item failed, shows the warning and returns false
// (the program then ends with exit code 1 before any window is made).
bool CheckAccessRights();
