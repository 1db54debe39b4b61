#pragma once
// Reads one named section of an ELF file (a program or a shared library) from the file itself,
// without loading or running it: how the editor learns a plug-in's or helper program's version
// texts and icon.
#include <QByteArray>
#include <QString>

#include <optional>

// The bytes of the first section of that name, or nothing when the file is not a readable
// 64-bit or 32-bit little-endian ELF file or has no such section. Every offset and size read
// from the file is checked against the file's size, so a damaged file gives nothing.
std::optional<QByteArray> readElfSection(const QString& path, const QString& name);
