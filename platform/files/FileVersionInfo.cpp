/*
 * Finds a named section in an ELF file by reading the header, then the section table, then the
 * table of section names, and last the section itself. Each offset and size comes from the file
 * and may be wrong, so Get checks it against the bytes in memory and ReadAt against the file's
 * length. ReadFileIcon decodes as PNG what this search returns.
 */
#include "platform/files/FileVersionInfo.h"

#include "platform/files/RegularFile.h"

#include <QFile>

#include <cstring>

namespace platform {

namespace {

template <typename T>
bool Get(const QByteArray& data, quint64 offset, T& value)
{
    // Subtracting after the first test avoids the overflow that offset + sizeof(T) could have. In
    // 64 bytes, a two-byte value at 62 fits; at 63 only one byte is left and it is refused.
    if (offset > quint64(data.size()) || quint64(data.size()) - offset < sizeof(T))
        return false;
    std::memcpy(&value, data.constData() + offset, sizeof(T));
    return true;
}

// Reads len bytes at offset of the file, refusing what lies outside it.
bool ReadAt(QFile& file, quint64 offset, quint64 len, QByteArray& out)
{
    const quint64 size = quint64(file.size());
    // The cap of 64 MiB keeps a damaged size field in a huge file from asking for that much
    // memory.
    if (offset > size || size - offset < len || len > quint64(64) * 1024 * 1024)
        return false;
    if (!file.seek(qint64(offset)))
        return false;
    out = file.read(qint64(len));
    return quint64(out.size()) == len;
}

}  // namespace

bool ReadElfSection(const QString& path, const QByteArray& sectionName, QByteArray& contents)
{
    contents.clear();
    // Only a regular file is opened: a pipe of a plug-in's name would hold the reader.
    if (sectionName.isEmpty() || !IsRegularFile(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray header;
    if (!ReadAt(file, 0, 64, header))
        return false;
    // ELF magic, 64-bit class, little-endian data.
    if (std::memcmp(header.constData(), "\x7F" "ELF", 4) != 0 || header[4] != 2 || header[5] != 1)
        return false;
    quint64 shoff = 0;
    quint16 shentsize = 0, shnum = 0, shstrndx = 0;
    // The last of these fields starts at 0x3E and takes two bytes, so it ends exactly at the 64
    // bytes read above.
    if (!Get(header, 0x28, shoff) || !Get(header, 0x3A, shentsize) || !Get(header, 0x3C, shnum) ||
        !Get(header, 0x3E, shstrndx))
        return false;
    // Entries may be longer than 64 bytes, as the table is stepped by shentsize, but not shorter.
    // The index of the name table must lie inside the table too.
    if (shentsize < 64 || shnum == 0 || shstrndx >= shnum)
        return false;
    QByteArray table;
    if (!ReadAt(file, shoff, quint64(shentsize) * shnum, table))
        return false;
    auto section = [&](quint16 index, quint32& name, quint32& type, quint64& offset, quint64& size) {
        const quint64 base = quint64(index) * shentsize;
        return Get(table, base, name) && Get(table, base + 4, type) && Get(table, base + 0x18, offset) &&
               Get(table, base + 0x20, size);
    };
    quint32 strName = 0, strType = 0;
    quint64 strOffset = 0, strSize = 0;
    if (!section(shstrndx, strName, strType, strOffset, strSize))
        return false;
    QByteArray names;
    if (!ReadAt(file, strOffset, strSize, names))
        return false;
    for (quint16 i = 0; i < shnum; ++i) {
        quint32 name = 0, type = 0;
        quint64 offset = 0, size = 0;
        if (!section(i, name, type, offset, size) || name >= quint32(names.size()))
            continue;
        const char* start = names.constData() + name;
        // In a damaged file the last name may lack its zero byte, so the search for it stops at
        // the end of the names.
        const auto length = qstrnlen(start, size_t(names.size() - name));
        if (QByteArray(start, qsizetype(length)) != sectionName)
            continue;
        // SHT_NOBITS has no bytes in the file.
        if (type == 8)
            return true;
        // The first section of that name decides, even when its bytes cannot be read.
        return ReadAt(file, offset, size, contents);
    }
    return false;
}

QImage ReadFileIcon(const QString& path)
{
    QByteArray png;
    // A section that takes no space in the file is found but empty, hence the second test.
    if (!ReadElfSection(path, kIconSection, png) || png.isEmpty())
        return {};
    return QImage::fromData(png, "PNG");
}

}  // namespace platform
