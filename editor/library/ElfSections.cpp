/*
 * Finds a section by name in an ELF file and returns its bytes. readElfSection checks the
 * identification bytes, takes the place of the section table from the header, loads the table of
 * names and then walks the entries until one matches exactly. Both file classes end up in the same
 * Section record, so only the header offsets depend on the class. File contents are read through
 * ReadAt, which refuses a range outside the file, and a refused read ends the search with no
 * result.
 */
#include "editor/library/ElfSections.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

constexpr qint64 kMaxSectionBytes = 16 * 1024 * 1024;  // version texts and an icon, never more
constexpr quint32 kNoBits = 8;                          // SHT_NOBITS: no bytes in the file

// size counts bytes, not items of T. Subtracting instead of adding offset and size avoids
// overflow: in a file of 100 bytes, offset 90 leaves 10, so a size of 20 is refused. Unsigned
// 64-bit values too large for qint64 arrive negative and are refused too.
template <class T>
bool ReadAt(QFile& f, qint64 offset, T* out, qint64 size)
{
    if (offset < 0 || size < 0 || offset > f.size() || size > f.size() - offset)
        return false;
    return f.seek(offset) && f.read(reinterpret_cast<char*>(out), size) == size;
}

// Goes from the last byte to the first, whatever the host's byte order: 34 12 gives 0x1234.
quint64 Le(const unsigned char* p, int bytes)
{
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The fields of a section header this reader needs, whichever class the file is.
struct Section {
    // An offset into the table of names, not the name itself.
    quint32 name = 0;
    quint32 type = 0;
    quint64 offset = 0;
    quint64 size = 0;
};

}  // namespace

std::optional<QByteArray> readElfSection(const QString& path, const QString& name)
{
    QFile f(path);
    if (name.isEmpty() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    unsigned char ident[64] = {};
    // 52 bytes are the whole 32-bit header; the longer 64-bit one is read again once the class is
    // known.
    if (!ReadAt(f, 0, ident, 52) || std::memcmp(ident, "\x7f" "ELF", 4) != 0 || ident[5] != 1 /* little-endian */)
        return std::nullopt;
    const bool is64 = ident[4] == 2;
    if (!is64 && ident[4] != 1)
        return std::nullopt;
    if (is64 && !ReadAt(f, 0, ident, 64))
        return std::nullopt;

    const quint64 shoff = is64 ? Le(ident + 0x28, 8) : Le(ident + 0x20, 4);
    const quint64 shentsize = is64 ? Le(ident + 0x3A, 2) : Le(ident + 0x2E, 2);
    quint64 shnum = is64 ? Le(ident + 0x3C, 2) : Le(ident + 0x30, 2);
    quint64 shstrndx = is64 ? Le(ident + 0x3E, 2) : Le(ident + 0x32, 2);
    const quint64 minEntry = is64 ? 64 : 40;
    // These limits keep the divisions by shentsize from dividing by zero and the subtractions of
    // shoff from wrapping.
    if (shoff == 0 || shentsize < minEntry || shoff > quint64(f.size()))
        return std::nullopt;

    auto readSection = [&](quint64 index, Section& s) {
        unsigned char h[64] = {};
        // With 200 bytes after shoff and entries of 64, only indexes 0 to 2 pass, so the
        // multiplication below cannot overflow.
        if (index >= (quint64(f.size()) - shoff) / shentsize)
            return false;
        if (!ReadAt(f, qint64(shoff + index * shentsize), h, qint64(minEntry)))
            return false;
        s.name = quint32(Le(h, 4));
        s.type = quint32(Le(h + 4, 4));
        s.offset = is64 ? Le(h + 0x18, 8) : Le(h + 0x10, 4);
        s.size = is64 ? Le(h + 0x20, 8) : Le(h + 0x14, 4);
        return true;
    };

    // Large section tables keep their real count and string-table index in section 0.
    Section zero;
    if (!readSection(0, zero))
        return std::nullopt;
    if (shnum == 0)
        shnum = zero.size;
    if (shstrndx == 0xFFFF) {
        unsigned char h[64] = {};
        if (!ReadAt(f, qint64(shoff), h, qint64(minEntry)))
            return std::nullopt;
        shstrndx = Le(h + (is64 ? 0x2C : 0x18), 4);  // sh_link of section 0
    }
    shnum = std::min<quint64>(shnum, (quint64(f.size()) - shoff) / shentsize);

    Section strings;
    if (!readSection(shstrndx, strings) || strings.type == kNoBits || strings.size > kMaxSectionBytes)
        return std::nullopt;
    QByteArray names(qsizetype(strings.size), '\0');
    if (!ReadAt(f, qint64(strings.offset), names.data(), names.size()))
        return std::nullopt;

    const QByteArray wanted = name.toUtf8();
    for (quint64 i = 1; i < shnum; ++i) {
        Section s;
        if (!readSection(i, s))
            return std::nullopt;
        if (s.name >= quint64(names.size()))
            continue;
        const char* candidate = names.constData() + s.name;
        const qsizetype room = names.size() - s.name;
        // qstrnlen stops at the end of the table even when a name has no terminator. Equal lengths
        // are required first, so a mere prefix does not match and memcmp stays in bounds.
        if (qsizetype(qstrnlen(candidate, room)) != wanted.size() || std::memcmp(candidate, wanted.constData(), wanted.size()) != 0)
            continue;
        if (s.type == kNoBits || s.size > quint64(kMaxSectionBytes))
            return std::nullopt;
        QByteArray bytes(qsizetype(s.size), '\0');
        if (!ReadAt(f, qint64(s.offset), bytes.data(), bytes.size()))
            return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}
