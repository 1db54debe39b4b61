#pragma once
// The version information and icon that our programs and plug-ins carry in ELF sections of their
// own: ".vlninfo" (key=value lines: FileVersion, FileDescription, LongDesc, Category, Url...) and
// ".vlnicon" (a PNG). Read from the file without loading it, so no code of it runs.
#include <QByteArray>
#include <QImage>
#include <QString>

#include "platform/files/VersionSections.h"

namespace platform {

inline constexpr const char* kVersionInfoSection = ".vlninfo";
inline constexpr const char* kIconSection = ".vlnicon";

// The bytes of a named section of a 64-bit little-endian ELF file. False when the file is not
// such a file, is damaged, or has no section of that name.
bool ReadElfSection(const QString& path, const QByteArray& sectionName, QByteArray& contents);


// The picture of ".vlnicon"; a null image when there is none or it does not decode.
QImage ReadFileIcon(const QString& path);

}  // namespace platform
