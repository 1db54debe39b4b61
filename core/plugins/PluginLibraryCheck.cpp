/*
 * Decides whether a file's bytes form a shared library that the dynamic loader of this machine can
 * map, and opens those that pass. The bytes go through four stages in order (header, program
 * headers, sections, dynamic table); the first stage with a complaint supplies the text, and an
 * empty text means accepted. Verdicts sit in one mutex-guarded table shared by the process, keyed
 * by cleaned path and matched against the file's stat data. Opening a library consults that table
 * before it calls dlopen.
 */
#include "core/plugins/PluginLibraryCheck.h"

#include "platform/files/RegularFile.h"
#include "platform/settings/SettingsProblems.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace {

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Shdr = ElfW(Shdr);
using Dyn = ElfW(Dyn);

#if defined(__x86_64__)
constexpr quint16 kOwnMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr quint16 kOwnMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr quint16 kOwnMachine = EM_386;
#elif defined(__arm__)
constexpr quint16 kOwnMachine = EM_ARM;
#elif defined(__riscv)
constexpr quint16 kOwnMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr quint16 kOwnMachine = EM_PPC64;
#else
#error "the machine kind of plug-in libraries is not known for this processor"
#endif

constexpr unsigned char kOwnClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kOwnData = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;

// Whether [offset, offset + length) lies inside a file of size bytes, without overflow.
bool Covers(quint64 size, quint64 offset, quint64 length)
{
    // Comparing with size - offset avoids a sum that could wrap, and the first test keeps that
    // subtraction from going below zero. With size 100 and offset 90, length 10 passes and 11
    // fails.
    return offset <= size && length <= size - offset;
}

QString CutShort(const QString& part, quint64 end, quint64 size)
{
    return QStringLiteral("cut short or damaged: its headers claim %1 bytes for its %2, the file has %3").arg(end).arg(part).arg(size);
}

// The end of [offset, offset + length) as a number to show, even when it overflows.
quint64 EndOf(quint64 offset, quint64 length)
{
    return length > ~quint64(0) - offset ? ~quint64(0) : offset + length;
}

template <typename T>
T At(const QByteArray& bytes, quint64 offset)
{
    // Copying works at any offset, where a cast pointer would need alignment. Nothing is
    // range-checked here, so callers first establish that sizeof(T) bytes exist at offset.
    T value;
    std::memcpy(&value, bytes.constData() + offset, sizeof(T));
    return value;
}

// Holds the state of one pass: Header fills header_, Segments reads it and fills loads_ and
// dynamic_, and Dynamic relies on both. Segments appends to loads_ without clearing it, so an
// object serves one call of Fault.
class ElfImage {
public:
    explicit ElfImage(const QByteArray& bytes) : bytes_(bytes), size_(quint64(bytes.size())) {}

    QString Fault()
    {
        QString fault = Header();
        if (fault.isEmpty())
            fault = Segments();
        if (fault.isEmpty())
            fault = Sections();
        if (fault.isEmpty())
            fault = Dynamic();
        return fault;
    }

private:
    QString Header()
    {
        if (size_ == 0)
            return QStringLiteral("an empty file");
        if (size_ < EI_NIDENT || std::memcmp(bytes_.constData(), ELFMAG, SELFMAG) != 0)
            return QStringLiteral("not a shared library (no ELF header)");
        const auto* ident = reinterpret_cast<const unsigned char*>(bytes_.constData());
        if ((ident[EI_CLASS] != ELFCLASS32 && ident[EI_CLASS] != ELFCLASS64) ||
            (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB))
            return QStringLiteral("not a shared library (a damaged ELF header)");
        // Class and byte order are settled from single bytes before the whole header is copied,
        // because they decide how its wider fields are laid out.
        if (ident[EI_CLASS] != kOwnClass || ident[EI_DATA] != kOwnData)
            return QStringLiteral("a library for another kind of machine (%1-bit, %2-endian)")
                .arg(ident[EI_CLASS] == ELFCLASS64 ? 64 : 32)
                .arg(ident[EI_DATA] == ELFDATA2MSB ? QStringLiteral("big") : QStringLiteral("little"));
        if (size_ < sizeof(Ehdr))
            return CutShort(QStringLiteral("file header"), sizeof(Ehdr), size_);
        header_ = At<Ehdr>(bytes_, 0);
        if (header_.e_machine != kOwnMachine)
            return QStringLiteral("a library for another kind of machine (ELF machine %1)").arg(header_.e_machine);
        if (header_.e_type != ET_DYN)
            return QStringLiteral("not a shared library (ELF file type %1)").arg(header_.e_type);
        if (ident[EI_VERSION] != EV_CURRENT || header_.e_version != EV_CURRENT)
            return QStringLiteral("not a shared library (ELF version %1)").arg(header_.e_version);
        return {};
    }

    QString Segments()
    {
        if (header_.e_phnum == 0 || header_.e_phentsize != sizeof(Phdr))
            return QStringLiteral("damaged: no program headers the loader can read");
        const quint64 tableSize = quint64(header_.e_phnum) * sizeof(Phdr);
        if (!Covers(size_, header_.e_phoff, tableSize))
            return CutShort(QStringLiteral("program headers"), EndOf(header_.e_phoff, tableSize), size_);
        bool dynamic = false;
        for (quint64 i = 0; i < header_.e_phnum; ++i) {
            const Phdr p = At<Phdr>(bytes_, header_.e_phoff + i * sizeof(Phdr));
            if (p.p_type == PT_NULL || p.p_filesz == 0) {
                // A load segment without file bytes, such as purely zero-filled memory, has no
                // file range to check but still counts as something to load.
                if (p.p_type == PT_LOAD)
                    loads_.push_back(p);
                continue;
            }
            if (!Covers(size_, p.p_offset, p.p_filesz))
                return CutShort(p.p_type == PT_LOAD ? QStringLiteral("loaded segments") : QStringLiteral("segments"),
                                EndOf(p.p_offset, p.p_filesz), size_);
            if (p.p_type == PT_LOAD) {
                if (p.p_filesz > p.p_memsz)
                    return QStringLiteral("damaged: a loaded segment is larger in the file than in memory");
                loads_.push_back(p);
            } else if (p.p_type == PT_DYNAMIC) {
                dynamic_ = p;
                dynamic = true;
            }
        }
        if (loads_.empty())
            return QStringLiteral("damaged: nothing to load");
        if (!dynamic)
            return QStringLiteral("not a shared library (no dynamic table)");
        return {};
    }

    QString Sections()
    {
        // A library stripped of its section table is still one the loader takes.
        if (header_.e_shoff == 0)
            return {};
        if (header_.e_shentsize != sizeof(Shdr))
            return QStringLiteral("damaged: a section table the loader cannot read");
        // One entry must fit before the count is known, since the count may itself be read from
        // that entry.
        if (!Covers(size_, header_.e_shoff, sizeof(Shdr)))
            return CutShort(QStringLiteral("section table"), EndOf(header_.e_shoff, sizeof(Shdr)), size_);
        // More sections than the header can count keep their count in the first section.
        quint64 count = header_.e_shnum;
        if (count == 0)
            count = At<Shdr>(bytes_, header_.e_shoff).sh_size;
        // Dividing the room left by the entry size tests the count without a product that could
        // overflow. With 640 bytes left and 64-byte entries, a count of 10 passes and 11 fails.
        if (count > (size_ - header_.e_shoff) / sizeof(Shdr))
            return CutShort(QStringLiteral("section table"), EndOf(header_.e_shoff, count * sizeof(Shdr)), size_);
        for (quint64 i = 0; i < count; ++i) {
            const Shdr s = At<Shdr>(bytes_, header_.e_shoff + i * sizeof(Shdr));
            // Sections without file contents, such as .bss, record a size but take no bytes, so
            // their range may rightly run past the end of the file.
            if (s.sh_type == SHT_NOBITS || s.sh_type == SHT_NULL)
                continue;
            if (!Covers(size_, s.sh_offset, s.sh_size))
                return CutShort(QStringLiteral("sections"), EndOf(s.sh_offset, s.sh_size), size_);
        }
        return {};
    }

    // Whether [address, address + length) of the loaded image comes from the file's bytes.
    bool Mapped(quint64 address, quint64 length) const
    {
        // The range must fit inside the file-backed part of a single segment; zero-filled memory
        // beyond p_filesz does not count. For a segment at 0x1000 with 0x200 file bytes, address
        // 0x11f0 passes with length 0x10 and fails with 0x11.
        for (const Phdr& p : loads_) {
            if (address >= p.p_vaddr && address - p.p_vaddr <= p.p_filesz &&
                length <= p.p_filesz - (address - p.p_vaddr))
                return true;
        }
        return false;
    }

    QString Dynamic()
    {
        // The loop below reads the table by file offset, while the loader reaches it by address,
        // so the address must be covered by a loaded segment too.
        if (dynamic_.p_filesz % sizeof(Dyn) != 0 || !Mapped(dynamic_.p_vaddr, dynamic_.p_filesz))
            return QStringLiteral("damaged: its dynamic table lies outside what is loaded");
        QHash<quint64, quint64> value;
        bool ended = false;
        for (quint64 at = 0; at + sizeof(Dyn) <= dynamic_.p_filesz; at += sizeof(Dyn)) {
            const Dyn d = At<Dyn>(bytes_, dynamic_.p_offset + at);
            if (d.d_tag == DT_NULL) {
                ended = true;
                break;
            }
            // A repeated tag overwrites the earlier value, so the last entry counts.
            value.insert(quint64(d.d_tag), quint64(d.d_un.d_val));
        }
        // The loader walks the table up to DT_NULL rather than by its size, so without that entry
        // it would read on past the end.
        if (!ended)
            return QStringLiteral("damaged: its dynamic table has no end");
        // The tables the loader reads through the dynamic table, with their sizes where it gives them.
        static const struct {
            qint64 where;
            qint64 length;  // 0: the table's first entry at least
            const char* name;
        } tables[] = {
            {DT_STRTAB, DT_STRSZ, "string table"},
            {DT_SYMTAB, 0, "symbol table"},
            {DT_HASH, 0, "hash table"},
            {DT_GNU_HASH, 0, "hash table"},
            {DT_RELA, DT_RELASZ, "relocations"},
            {DT_REL, DT_RELSZ, "relocations"},
            {DT_JMPREL, DT_PLTRELSZ, "relocations"},
#ifdef DT_RELR
            {DT_RELR, DT_RELRSZ, "relocations"},
#endif
            {DT_INIT_ARRAY, DT_INIT_ARRAYSZ, "start-up code"},
            {DT_FINI_ARRAY, DT_FINI_ARRAYSZ, "ending code"},
            {DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ, "start-up code"},
            {DT_INIT, 0, "start-up code"},
            {DT_FINI, 0, "ending code"},
            {DT_VERSYM, 0, "symbol versions"},
            {DT_VERNEED, 0, "symbol versions"},
            {DT_VERDEF, 0, "symbol versions"},
        };
        for (const auto& t : tables) {
            const auto where = value.constFind(quint64(t.where));
            if (where == value.constEnd())
                continue;
            // Tables listed without a size tag are tested for one byte at their address. When a
            // listed size tag is absent from the library, the length is 0 and only the address is
            // tested.
            const quint64 length = t.length ? value.value(quint64(t.length), 0) : 1;
            if (!Mapped(where.value(), length))
                return QStringLiteral("damaged: its %1 lies outside what is loaded").arg(QLatin1String(t.name));
        }
        if (!value.contains(DT_STRTAB) || !value.contains(DT_SYMTAB))
            return QStringLiteral("not a shared library (no symbol table)");
        return {};
    }

    const QByteArray& bytes_;
    const quint64 size_;
    Ehdr header_{};
    Phdr dynamic_{};
    std::vector<Phdr> loads_;
};

// The verdicts so far, by path, for the file as it was then.
struct Verdict {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    QString fault;  // empty: loadable
};

std::mutex gVerdictLock;
QHash<QString, Verdict> gVerdicts;

bool SameFile(const Verdict& v, const struct stat& st)
{
    // Device and inode reveal another file put at the same path, size and modification time an
    // edit in place, and the change time also a rewrite whose modification time was set back.
    return v.device == st.st_dev && v.inode == st.st_ino && v.size == st.st_size &&
           v.modified.tv_sec == st.st_mtim.tv_sec && v.modified.tv_nsec == st.st_mtim.tv_nsec &&
           v.changed.tv_sec == st.st_ctim.tv_sec && v.changed.tv_nsec == st.st_ctim.tv_nsec;
}

}  // namespace

QString PluginLibraryFault(const QByteArray& bytes)
{
    return ElfImage(bytes).Fault();
}

bool CheckPluginLibraryFile(const QString& path, QString* error, QByteArray* bytes)
{
    QByteArray read;
    QString reason;
    bool ok = platform::ReadRegularFile(path, kMaxPluginFileBytes, read, &reason);
    if (ok) {
        // A file that could not be read keeps the reader's reason; one that was read gets the
        // reason of the check.
        reason = PluginLibraryFault(read);
        ok = reason.isEmpty();
    }
    if (!ok)
        read.clear();
    if (error)
        *error = reason;
    if (bytes)
        *bytes = read;
    return ok;
}

bool PluginLibraryLoadable(const QString& path, QString* error)
{
    // Cleaning gives spellings such as "vln/../vln/A.vln" and "vln/A.vln" one shared entry in the
    // table.
    const QString name = QDir::cleanPath(path);
    // The stat data is taken before the file is read. If the file changes in between, the verdict
    // is stored with the older data, so the next call sees a difference and checks again.
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(name).constData(), &st) != 0) {
        // No file at all: a missing plug-in, which its item says in its own words.
        if (error)
            *error = path.isEmpty() ? QStringLiteral("no file name") : QStringLiteral("no such file");
        return false;
    }
    {
        std::lock_guard l(gVerdictLock);
        const auto known = gVerdicts.constFind(name);
        // A kept verdict returns from here, ahead of the report further down, so repeated calls
        // for an unchanged refused file stay silent.
        if (known != gVerdicts.constEnd() && SameFile(known.value(), st)) {
            if (error)
                *error = known->fault;
            return known->fault.isEmpty();
        }
    }
    QString fault;
    // The lock is not held while the file is read, which can be up to kMaxPluginFileBytes, so
    // lookups from other threads need not wait for the disk.
    CheckPluginLibraryFile(name, &fault);
    {
        std::lock_guard l(gVerdictLock);
        gVerdicts.insert(name, Verdict{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, fault});
    }
    if (!fault.isEmpty())
        platform::ReportPlatformProblem(
            QStringLiteral("The plug-in \"%1\" is not loaded: %2").arg(QDir::toNativeSeparators(name), fault));
    if (error)
        *error = fault;
    return fault.isEmpty();
}

void* OpenPluginLibrary(const QString& path, QString* error)
{
    QString reason;
    if (!PluginLibraryLoadable(path, &reason)) {
        if (error)
            *error = reason;
        return nullptr;
    }
    // RTLD_NOW makes unresolved symbols fail here instead of at a first call later, and RTLD_LOCAL
    // keeps one plug-in's symbols from serving libraries loaded after it. The caller owns the
    // handle and closes it with dlclose.
    void* library = ::dlopen(QFile::encodeName(QDir::cleanPath(path)).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        const char* why = ::dlerror();
        *error = why ? QString::fromLocal8Bit(why) : QStringLiteral("the loader refused it");
    }
    return library;
}
