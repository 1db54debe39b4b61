#include "platform/settings/Registry.h"

#include "platform/files/LockedFiles.h"
#include "platform/files/RegularFile.h"
#include "platform/settings/SettingsProblems.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

enum ValueType { TypeString = 1, TypeBinary = 3, TypeInteger = 4 };

struct Value {
    QString name;
    ValueType type = TypeString;
    QString text;
    qint32 number = 0;
    QByteArray bytes;
};

struct Key {
    QString path;           // as first spelled
    std::vector<Value> values;

    Value* find(const QString& name)
    {
        for (Value& v : values)
            if (v.name.compare(name, Qt::CaseInsensitive) == 0)
                return &v;
        return nullptr;
    }
};

// One root file as last read from disk.
struct Hive {
    bool loaded = false;
    dev_t dev = 0;
    ino_t ino = 0;
    qint64 mtimeNs = -1;
    qint64 size = -1;
    std::map<QString, Key> keys;  // by lower-case path; "" is the root itself
    bool seeded = false;          // seeded in memory while the file is still missing
    // The file's content is no settings (binary data, a folder): it reads as empty, and the first
    // write keeps it under another name before it writes a new one, so that nothing of what it
    // held is lost.
    bool unreadable = false;
    // The file exists but could not be opened or read whole this time (every descriptor in use, no
    // access): it reads as empty, is read again at the next use, and is never written over while
    // what it holds is unknown.
    bool unread = false;
};

std::mutex g_hivesLock;                    // guards g_hives and serialises this process's writers
std::map<QString, Hive> g_hives;      // by file path

const char* rootName(RootKey root)
{
    switch (root) {
    case RootKey::HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case RootKey::HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case RootKey::HKEY_CURRENT_USER: break;
    }
    return "HKEY_CURRENT_USER";
}

QString normalise(const QString& path)
{
    QStringList parts;
    for (const QString& p : path.split(u'\\', Qt::SkipEmptyParts))
        parts << p;
    return parts.join(u'\\');
}

QString lower(const QString& path)
{
    return path.toLower();
}

// ---- the text form of a root file ----------------------------------------------------------

QByteArray quote(const QString& s)
{
    QByteArray out = "\"";
    for (const char c : s.toUtf8()) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (uchar(c) < 0x20)
                out += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    return out + '"';
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the closing quote.
bool unquote(const QByteArray& line, qsizetype& pos, QString& out)
{
    if (pos >= line.size() || line[pos] != '"')
        return false;
    QByteArray bytes;
    for (++pos; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == '"') {
            ++pos;
            out = QString::fromUtf8(bytes);
            return true;
        }
        if (c != '\\') {
            bytes += c;
            continue;
        }
        if (++pos >= line.size())
            return false;
        switch (line[pos]) {
        case 'n': bytes += '\n'; break;
        case 'r': bytes += '\r'; break;
        case 't': bytes += '\t'; break;
        case 'x': {
            bool ok = false;
            const int v = line.mid(pos + 1, 2).toInt(&ok, 16);
            if (!ok)
                return false;
            bytes += char(v);
            pos += 2;
            break;
        }
        default: bytes += line[pos];
        }
    }
    return false;
}

QByteArray serialise(const Hive& hive, const char* root)
{
    QByteArray out = QByteArray("; Vorlane registry: ") + root + "\n";
    for (const auto& [lowerPath, key] : hive.keys) {
        if (lowerPath.isEmpty() && key.values.empty())
            continue;
        out += "\n[" + key.path.toUtf8() + "]\n";
        for (const Value& v : key.values) {
            out += quote(v.name) + '=';
            switch (v.type) {
            case TypeString: out += quote(v.text); break;
            case TypeInteger: out += "dword:" + QByteArray::number(quint32(v.number), 16).rightJustified(8, '0'); break;
            case TypeBinary: {
                QByteArray hex = v.bytes.toHex(',');
                out += "hex:" + hex;
                break;
            }
            }
            out += '\n';
        }
    }
    return out;
}

// Answers how many lines could not be read.
int parse(const QByteArray& text, Hive& hive)
{
    int unread = 0;
    hive.keys.clear();
    hive.keys[QString()];
    Key* key = &hive.keys[QString()];
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            const QString path = normalise(QString::fromUtf8(line.mid(1, line.size() - 2)));
            Key& k = hive.keys[lower(path)];
            if (k.path.isEmpty())
                k.path = path;
            key = &k;
            continue;
        }
        qsizetype pos = 0;
        Value v;
        if (!unquote(line, pos, v.name) || pos >= line.size() || line[pos] != '=') {
            ++unread;  // a line we cannot read is skipped rather than failing the whole root
            continue;
        }
        const QByteArray rest = line.mid(pos + 1);
        bool ok = true;
        if (rest.startsWith('"')) {
            qsizetype p = 0;
            v.type = TypeString;
            ok = unquote(rest, p, v.text);
        } else if (rest.startsWith("dword:")) {
            v.type = TypeInteger;
            v.number = qint32(rest.mid(6).toUInt(&ok, 16));
        } else if (rest.startsWith("hex:")) {
            v.type = TypeBinary;
            QByteArray hex = rest.mid(4);
            hex.replace(',', "");
            v.bytes = QByteArray::fromHex(hex);
        } else {
            ok = false;
        }
        if (!ok) {
            ++unread;
            continue;
        }
        if (Value* old = key->find(v.name))
            *old = v;
        else
            key->values.push_back(v);
    }
    return unread;
}

// ---- files and locks -------------------------------------------------------------------------

QString hivePath(RootKey root)
{
    return RegistryFolder() + u'/' + QLatin1String(rootName(root)) + QStringLiteral(".reg");
}

// No root file comes near this; a larger one is no registry.
constexpr qint64 kMaxRootFileBytes = 64LL * 1024 * 1024;

// Re-reads the root file when it changed on disk since we last read it. The name is looked at
// without opening it, and read only as a regular file: a pipe in its place would hold the
// program in its first look-up, and a device would be read for ever.
void refresh(const QString& path, Hive& hive)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        const int error = errno;
        if (error != ENOENT) {
            // There, but not for us to read now: what it holds stays unknown, and untouched. The
            // size no file has makes the next use read it again.
            hive = Hive();
            hive.loaded = true;
            hive.size = -2;
            hive.unread = true;
            hive.keys[QString()];
            ReportSettingsProblem(path, QStringLiteral("it cannot be opened: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
            return;
        }
        if (!hive.loaded || hive.size != -1) {
            hive = Hive();
            hive.loaded = true;
            hive.keys[QString()];
        }
        return;
    }
    const qint64 mtime = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (hive.loaded && hive.dev == st.st_dev && hive.ino == st.st_ino && hive.mtimeNs == mtime && hive.size == st.st_size)
        return;
    QByteArray text;
    QString problem;
    const bool regular = S_ISREG(st.st_mode);
    bool whole = false;
    if (!regular)
        IsRegularFile(path, &problem);  // what it is instead, a folder, a pipe or a device
    else if (st.st_size > kMaxRootFileBytes)
        problem = QStringLiteral("it holds %1 bytes, more than any registry file").arg(qint64(st.st_size));
    else if (!(whole = ReadRegularFile(path, kMaxRootFileBytes, text, &problem)))
        problem = QStringLiteral("it could not be read whole: ") + problem;
    // A read that failed says nothing of the content: the file is read again at the next use. What
    // is no file, or far too large, holds no settings at all.
    hive.unread = regular && !whole && st.st_size <= kMaxRootFileBytes;
    hive.unreadable = !hive.unread && (!whole || LooksLikeBinary(text));
    if (whole && hive.unreadable)
        problem = QStringLiteral("it holds binary data, not settings");
    if (hive.unread || hive.unreadable) {
        hive.keys.clear();
        hive.keys[QString()];
        ReportSettingsProblem(path, problem);
    } else if (const int unread = parse(text, hive); unread > 0) {
        ReportSettingsProblem(path, QStringLiteral("%1 of its lines could not be read and are left out").arg(unread));
    }
    hive.loaded = true;
    hive.dev = st.st_dev;
    hive.ino = st.st_ino;
    hive.mtimeNs = mtime;
    hive.size = hive.unread ? -2 : st.st_size;
}

// Writes the whole root to a temporary file beside it and renames it over the old one.
bool store(const QString& path, Hive& hive, const char* root)
{
    if (!ReplaceFileContents(path, serialise(hive, root), true)) {
        hive.loaded = false;  // what we hold differs from the disk: read it again next time
        return false;
    }
    hive.loaded = false;  // re-stat on next use; the content is already ours
    refresh(path, hive);
    return true;
}

void seedClassesRoot(Hive& hive);

// Runs change on the freshest copy of a root under the exclusive lock and stores the result.
// change returns false when it changed nothing (then nothing is written).
template <typename F>
bool mutate(RootKey root, F change)
{
    const QString folder = RegistryFolder();
    QDir().mkpath(folder);
    const QString path = hivePath(root);
    std::lock_guard g(g_hivesLock);
    FileLock lock(path.left(path.size() - 4) + QStringLiteral(".lock"));
    Hive& hive = g_hives[path];
    refresh(path, hive);
    // Written over, a file that could not be read would lose every value it holds.
    if (hive.unread)
        return false;
    if (hive.unreadable) {
        if (!SetUnreadableFileAside(path))
            return false;
        refresh(path, hive);
    }
    const bool seeding = root == RootKey::HKEY_CLASSES_ROOT && hive.size == -1;
    if (seeding)
        seedClassesRoot(hive);
    if (!change(hive) && !seeding)
        return true;
    return store(path, hive, rootName(root));
}

// The current copy of a root for reading; the caller holds g_hivesLock.
Hive& current(RootKey root)
{
    const QString path = hivePath(root);
    Hive& hive = g_hives[path];
    refresh(path, hive);
    if (root == RootKey::HKEY_CLASSES_ROOT && hive.unread) {
        // The file is there but could not be read this time: the table serves this use, and the
        // file, untouched, is read again at the next.
        const bool seeded = hive.seeded;
        seedClassesRoot(hive);
        hive.seeded = seeded;
        return hive;
    }
    if (root == RootKey::HKEY_CLASSES_ROOT && (hive.size == -1 || hive.unreadable) && !hive.seeded) {
        // First use on this machine: seed what Windows would already hold. Under the lock
        // and only while the file is still missing, so two first users seed once. A file that
        // cannot be read is kept aside and seeded anew, as the table is needed to read feeds.
        const QString folder = RegistryFolder();
        QDir().mkpath(folder);
        FileLock lock(path.left(path.size() - 4) + QStringLiteral(".lock"));
        refresh(path, hive);
        if (hive.unreadable && SetUnreadableFileAside(path))
            refresh(path, hive);
        if (hive.unreadable) {
            seedClassesRoot(hive);  // the file stays as it is; the table serves this process
        } else if (hive.size == -1) {
            seedClassesRoot(hive);
            // When the folder cannot be written the table still serves this process.
            if (!store(path, hive, rootName(root))) {
                refresh(path, hive);
                seedClassesRoot(hive);
            }
        }
    }
    return hive;
}

Key& makeKey(Hive& hive, const QString& path)
{
    // Parents exist whenever a child does, as in any tree of keys.
    const QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
    QString sofar;
    Key* k = &hive.keys[QString()];
    for (const QString& p : parts) {
        sofar = sofar.isEmpty() ? p : sofar + u'\\' + p;
        k = &hive.keys[lower(sofar)];
        if (k->path.isEmpty())
            k->path = sofar;
    }
    return *k;
}

bool keyExists(Hive& hive, const QString& path)
{
    return path.isEmpty() || hive.keys.count(lower(path)) > 0;
}

// The charsets a feed, a web page or an XML file commonly declares, with the code page of their
// script family ("Codepage") and the exact encoding ("InternetEncoding").
struct Charset {
    const char* name;
    int codepage;
    int encoding;
};
const Charset kCharsets[] = {
    {"utf-8", 1200, 65001}, {"utf-7", 1200, 65000}, {"unicode", 1200, 1200}, {"utf-16", 1200, 1200},
    {"unicodeFFFE", 1200, 1201}, {"utf-32", 1200, 12000}, {"us-ascii", 1252, 20127},
    {"iso-8859-1", 1252, 1252}, {"iso-8859-2", 1250, 28592}, {"iso-8859-3", 28593, 28593},
    {"iso-8859-4", 1257, 28594}, {"iso-8859-5", 1251, 28595}, {"iso-8859-6", 1256, 28596},
    {"iso-8859-7", 1253, 28597}, {"iso-8859-8", 1255, 28598}, {"iso-8859-8-i", 1255, 38598},
    {"iso-8859-9", 1254, 28599}, {"iso-8859-10", 28600, 28600}, {"iso-8859-13", 1257, 28603},
    {"iso-8859-14", 28604, 28604}, {"iso-8859-15", 1252, 28605}, {"windows-874", 874, 874},
    {"windows-1250", 1250, 1250}, {"windows-1251", 1251, 1251}, {"windows-1252", 1252, 1252},
    {"windows-1253", 1253, 1253}, {"windows-1254", 1254, 1254}, {"windows-1255", 1255, 1255},
    {"windows-1256", 1256, 1256}, {"windows-1257", 1257, 1257}, {"windows-1258", 1258, 1258},
    {"shift_jis", 932, 932}, {"euc-jp", 932, 51932}, {"iso-2022-jp", 932, 50220},
    {"gb2312", 936, 936}, {"gbk", 936, 936}, {"gb18030", 936, 54936}, {"hz-gb-2312", 936, 52936},
    {"big5", 950, 950}, {"euc-kr", 949, 949}, {"ks_c_5601-1987", 949, 949}, {"iso-2022-kr", 949, 50225},
    {"koi8-r", 1251, 20866}, {"koi8-u", 1251, 21866}, {"ibm866", 1251, 866}, {"ibm850", 1252, 850},
    {"ibm437", 1252, 437}, {"macintosh", 1252, 10000},
};
const char* const kAliases[][2] = {
    {"utf8", "utf-8"}, {"unicode-1-1-utf-8", "utf-8"}, {"unicode-2-0-utf-8", "utf-8"}, {"x-unicode20utf8", "utf-8"},
    {"unicode-1-1-utf-7", "utf-7"}, {"utf-16le", "unicode"}, {"ucs-2", "unicode"}, {"iso-10646-ucs-2", "unicode"},
    {"utf-16be", "unicodeFFFE"}, {"utf-32le", "utf-32"}, {"ascii", "us-ascii"}, {"ansi_x3.4-1968", "us-ascii"},
    {"us", "us-ascii"}, {"latin1", "iso-8859-1"}, {"l1", "iso-8859-1"}, {"iso_8859-1", "iso-8859-1"},
    {"iso8859-1", "iso-8859-1"}, {"cp819", "iso-8859-1"}, {"latin2", "iso-8859-2"}, {"l2", "iso-8859-2"},
    {"iso_8859-2", "iso-8859-2"}, {"latin3", "iso-8859-3"}, {"latin4", "iso-8859-4"}, {"cyrillic", "iso-8859-5"},
    {"iso_8859-5", "iso-8859-5"}, {"arabic", "iso-8859-6"}, {"greek", "iso-8859-7"}, {"iso_8859-7", "iso-8859-7"},
    {"hebrew", "iso-8859-8"}, {"visual", "iso-8859-8"}, {"logical", "iso-8859-8-i"}, {"latin5", "iso-8859-9"},
    {"iso_8859-9", "iso-8859-9"}, {"latin9", "iso-8859-15"}, {"latin-9", "iso-8859-15"}, {"iso_8859-15", "iso-8859-15"},
    {"iso-8859-11", "windows-874"}, {"tis-620", "windows-874"}, {"x-cp1250", "windows-1250"},
    {"x-cp1251", "windows-1251"}, {"cp1250", "windows-1250"}, {"cp1251", "windows-1251"}, {"cp1252", "windows-1252"},
    {"cp1253", "windows-1253"}, {"cp1254", "windows-1254"}, {"cp1255", "windows-1255"}, {"cp1256", "windows-1256"},
    {"cp1257", "windows-1257"}, {"cp1258", "windows-1258"}, {"sjis", "shift_jis"}, {"x-sjis", "shift_jis"},
    {"ms_kanji", "shift_jis"}, {"csshiftjis", "shift_jis"}, {"windows-31j", "shift_jis"}, {"cp932", "shift_jis"},
    {"x-euc-jp", "euc-jp"}, {"x-euc", "euc-jp"}, {"cseucpkdfmtjapanese", "euc-jp"}, {"csiso2022jp", "iso-2022-jp"},
    {"euc-cn", "gb2312"}, {"x-euc-cn", "gb2312"}, {"gb_2312-80", "gb2312"}, {"csgb2312", "gb2312"},
    {"chinese", "gb2312"}, {"cp936", "gbk"}, {"x-gbk", "gbk"}, {"cn-big5", "big5"}, {"x-x-big5", "big5"},
    {"csbig5", "big5"}, {"cp950", "big5"}, {"korean", "ks_c_5601-1987"}, {"ks_c_5601", "ks_c_5601-1987"},
    {"ksc_5601", "ks_c_5601-1987"}, {"cp949", "ks_c_5601-1987"}, {"x-euc-kr", "euc-kr"}, {"cseuckr", "euc-kr"},
    {"koi8", "koi8-r"}, {"koi", "koi8-r"}, {"cskoi8r", "koi8-r"}, {"koi8-ru", "koi8-u"}, {"cp866", "ibm866"},
    {"866", "ibm866"}, {"cp850", "ibm850"}, {"cp437", "ibm437"}, {"x-mac-roman", "macintosh"},
};

void seedClassesRoot(Hive& hive)
{
    hive.seeded = true;
    const QString base = QStringLiteral("MIME\\Database\\Charset\\");
    makeKey(hive, base.chopped(1));
    for (const Charset& c : kCharsets) {
        Key& k = makeKey(hive, base + QLatin1String(c.name));
        k.values.clear();
        k.values.push_back({QStringLiteral("Codepage"), TypeInteger, {}, c.codepage, {}});
        k.values.push_back({QStringLiteral("InternetEncoding"), TypeInteger, {}, c.encoding, {}});
    }
    for (const auto& a : kAliases) {
        Key& k = makeKey(hive, base + QLatin1String(a[0]));
        k.values.clear();
        k.values.push_back({QStringLiteral("AliasForCharset"), TypeString, QLatin1String(a[1]), 0, {}});
    }
}

}  // namespace

QString RegistryFolder()
{
    QString dir = qEnvironmentVariable("VORLANE_REGISTRY");
    if (dir.isEmpty()) {
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (config.isEmpty())
            config = QDir::homePath() + QStringLiteral("/.config");
        dir = config + QStringLiteral("/vorlane/registry");
    }
    return QDir::cleanPath(dir);
}

Registry::Registry(RootKey root) : root_(root)
{
}

void Registry::SetRootKey(RootKey root)
{
    CloseKey();
    root_ = root;
}

QString Registry::resolve(const QString& path) const
{
    if (path.startsWith(u'\\') || !open_ || current_.isEmpty())
        return normalise(path);
    return normalise(current_ + u'\\' + path);
}

bool Registry::OpenKey(const QString& path, bool create)
{
    const QString full = resolve(path);
    lastError_.clear();
    bool exists = false;
    {
        std::lock_guard g(g_hivesLock);
        exists = keyExists(current(root_), full);
    }
    // A line break or other control character in a key name would break the root file's lines.
    const bool printable = std::none_of(full.begin(), full.end(), [](QChar c) { return c.unicode() < 0x20; });
    if (!exists && create && printable) {
        exists = mutate(root_, [&](Hive& hive) {
            if (keyExists(hive, full))
                return false;
            makeKey(hive, full);
            return true;
        });
    }
    if (!exists) {
        lastError_ = create ? QStringLiteral("Failed to create key %1").arg(path)
                            : QStringLiteral("Key %1 not found").arg(path);
        return false;
    }
    // Keep the spelling the key was created with.
    {
        std::lock_guard g(g_hivesLock);
        Hive& hive = current(root_);
        auto it = hive.keys.find(lower(full));
        current_ = it != hive.keys.end() ? it->second.path : full;
    }
    open_ = true;
    readOnly_ = false;
    return true;
}

bool Registry::OpenKeyReadOnly(const QString& path)
{
    if (!OpenKey(path, false))
        return false;
    readOnly_ = true;
    return true;
}

void Registry::CloseKey()
{
    current_.clear();
    open_ = false;
    readOnly_ = false;
}

namespace {

// Finds a value of the open key for reading; null when the key or the value is missing.
template <typename F>
auto readValue(RootKey root, const QString& path, const QString& name, F get) -> decltype(get(std::declval<const Value&>()))
{
    std::lock_guard g(g_hivesLock);
    Hive& hive = current(root);
    auto it = hive.keys.find(lower(path));
    if (it == hive.keys.end())
        return {};
    const Value* v = it->second.find(name);
    return v ? get(*v) : decltype(get(*v)){};
}

}  // namespace

QString Registry::ReadString(const QString& name) const
{
    return readValue(root_, current_, name, [](const Value& v) {
        return v.type == TypeString ? v.text : QString();
    });
}

int Registry::ReadInteger(const QString& name) const
{
    return readValue(root_, current_, name, [](const Value& v) {
        return v.type == TypeInteger ? int(v.number) : 0;
    });
}

bool Registry::ReadBool(const QString& name) const
{
    return ReadInteger(name) != 0;
}

QByteArray Registry::ReadBinaryData(const QString& name) const
{
    return readValue(root_, current_, name, [](const Value& v) {
        return v.type == TypeBinary ? v.bytes : QByteArray();
    });
}

bool Registry::ValueExists(const QString& name) const
{
    return readValue(root_, current_, name, [](const Value&) { return true; });
}

RegDataType Registry::GetDataType(const QString& name) const
{
    const RegDataType t = readValue(root_, current_, name, [](const Value& v) {
        switch (v.type) {
        case TypeString: return RegDataType::rdString;
        case TypeInteger: return RegDataType::rdInteger;
        case TypeBinary: return RegDataType::rdBinary;
        }
        return RegDataType::rdUnknown;
    });
    return t;
}

QStringList Registry::GetValueNames() const
{
    std::lock_guard g(g_hivesLock);
    Hive& hive = current(root_);
    QStringList names;
    auto it = hive.keys.find(lower(current_));
    if (it != hive.keys.end())
        for (const Value& v : it->second.values)
            names << v.name;
    return names;
}

QStringList Registry::GetKeyNames() const
{
    std::lock_guard g(g_hivesLock);
    Hive& hive = current(root_);
    QStringList names;
    const QString prefix = current_.isEmpty() ? QString() : lower(current_) + u'\\';
    for (auto it = hive.keys.lower_bound(prefix); it != hive.keys.end() && it->first.startsWith(prefix); ++it) {
        const QString rest = it->first.mid(prefix.size());
        if (!rest.isEmpty() && !rest.contains(u'\\'))
            names << it->second.path.section(u'\\', -1);
    }
    return names;
}

bool Registry::KeyExists(const QString& path) const
{
    const QString full = resolve(path);
    std::lock_guard g(g_hivesLock);
    return keyExists(current(root_), full);
}

namespace {

// Applies change to the value list of the key at path; false when the key is gone.
template <typename F>
bool changeKey(RootKey root, const QString& path, QString& error, F change)
{
    bool found = true;
    const bool stored = mutate(root, [&](Hive& hive) {
        auto it = hive.keys.find(lower(path));
        if (it == hive.keys.end()) {
            found = false;
            return false;
        }
        return change(it->second);
    });
    if (!found)
        error = QStringLiteral("Key %1 not found").arg(path);
    else if (!stored)
        error = QStringLiteral("Failed to write the registry file in %1").arg(RegistryFolder());
    return found && stored;
}

Value makeValue(const QString& name, ValueType type)
{
    Value v;
    v.name = name;
    v.type = type;
    return v;
}

bool setValue(Key& key, const Value& v)
{
    if (Value* old = key.find(v.name)) {
        if (old->type == v.type && old->text == v.text && old->number == v.number && old->bytes == v.bytes)
            return false;  // unchanged: spare the disk
        const QString keepName = old->name;
        *old = v;
        old->name = keepName;
    } else {
        key.values.push_back(v);
    }
    return true;
}

}  // namespace

void Registry::WriteString(const QString& name, const QString& value)
{
    lastError_.clear();
    if (readOnly_) {
        lastError_ = QStringLiteral("Access denied");
        return;
    }
    Value v = makeValue(name, TypeString);
    v.text = value;
    changeKey(root_, current_, lastError_, [&](Key& k) { return setValue(k, v); });
}

void Registry::WriteInteger(const QString& name, int value)
{
    lastError_.clear();
    if (readOnly_) {
        lastError_ = QStringLiteral("Access denied");
        return;
    }
    Value v = makeValue(name, TypeInteger);
    v.number = value;
    changeKey(root_, current_, lastError_, [&](Key& k) { return setValue(k, v); });
}

void Registry::WriteBool(const QString& name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

void Registry::WriteBinaryData(const QString& name, const QByteArray& data)
{
    lastError_.clear();
    if (readOnly_) {
        lastError_ = QStringLiteral("Access denied");
        return;
    }
    Value v = makeValue(name, TypeBinary);
    v.bytes = data;
    changeKey(root_, current_, lastError_, [&](Key& k) { return setValue(k, v); });
}

bool Registry::DeleteValue(const QString& name)
{
    lastError_.clear();
    if (readOnly_) {
        lastError_ = QStringLiteral("Access denied");
        return false;
    }
    bool had = false;
    const bool ok = changeKey(root_, current_, lastError_, [&](Key& k) {
        for (auto it = k.values.begin(); it != k.values.end(); ++it) {
            if (it->name.compare(name, Qt::CaseInsensitive) == 0) {
                k.values.erase(it);
                had = true;
                return true;
            }
        }
        return false;
    });
    return ok && had;
}

bool Registry::DeleteKey(const QString& path)
{
    lastError_.clear();
    const QString full = resolve(path);
    if (full.isEmpty()) {
        lastError_ = QStringLiteral("Access denied");
        return false;
    }
    bool had = false;
    const bool ok = mutate(root_, [&](Hive& hive) {
        const QString key = lower(full);
        const QString prefix = key + u'\\';
        for (auto it = hive.keys.begin(); it != hive.keys.end();) {
            if (it->first == key || it->first.startsWith(prefix)) {
                it = hive.keys.erase(it);
                had = true;
            } else {
                ++it;
            }
        }
        return had;
    });
    if (!had)
        lastError_ = QStringLiteral("Key %1 not found").arg(path);
    return ok && had;
}

}  // namespace platform
