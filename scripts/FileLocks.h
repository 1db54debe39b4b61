#pragma once
// Advisory locks between script editors: a marker file beside the locked file holding the name
// of whoever holds it. Only the script editor honours them.
#include <QString>

// Takes the lock of file for holder (the process's user name when holder is empty). On refusal
// currentHolder receives the text of the existing lock, when it can be read. A lock whose holder
// is gone (an editor that was killed, or a machine that went down) is taken over: while a
// process holds a lock it keeps the lock file open with an flock on it, which ends with it.
bool TakeFileLock(const QString& file, const QString& holder, QString& currentHolder);
void ReleaseFileLock(const QString& file);
// The user name of this process, as the lock records it when no holder is given.
QString ProcessUserName();
