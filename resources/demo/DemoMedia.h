#pragma once
// The demo project's media, drawn on the spot: backgrounds, pictures and animated GIFs.
#include <QString>
#include <QStringList>

namespace demo {

// The files WriteDemoMedia makes, by name.
QStringList DemoMediaFiles();

// Draws every file of DemoMediaFiles() into folder (made when missing), replacing what is there.
// False with the reason when a file cannot be written.
bool WriteDemoMedia(const QString& folder, QString& error);

}  // namespace demo
