#pragma once
// The version information and icon that our programs and plug-ins carry in ELF sections of their
// own: ".vlninfo" (key=value lines: FileVersion, FileDescription, LongDesc, Category, Url...) and
// ".vlnicon" (a PNG). Read from the file without loading it, so no code of it runs.
#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QString>

#include "platform/VersionSections.h"

namespace platform {

inline constexpr const char* kVersionInfoSection = ".vlninfo";
inline constexpr const char* kIconSection = ".vlnicon";

// The bytes of a named section of a 64-bit little-endian ELF file. False when the file is not
// such a file, is damaged, or has no section of that name.
bool ReadElfSection(const QString& path, const QByteArray& sectionName, QByteArray& contents);

// The key=value lines of ".vlninfo"; empty when there are none. Keys keep their case; a line
// without "=" and empty keys are skipped; trailing zero bytes and CR are ignored.
QMap<QString, QString> ReadFileVersionInfo(const QString& path);
// One value of it, empty when missing (keys compare without regard to case).
QString FileVersionValue(const QString& path, const QString& key);

// The picture of ".vlnicon"; a null image when there is none or it does not decode.
QImage ReadFileIcon(const QString& path);

}  // namespace platform
