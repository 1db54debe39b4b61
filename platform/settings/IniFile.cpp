#include "platform/settings/IniFile.h"

#include "platform/files/RegularFile.h"
#include "platform/files/SaveFile.h"
#include "platform/settings/SettingsProblems.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <mutex>
#include <optional>
#include <vector>
#include <sys/stat.h>

namespace platform {

namespace {

// What identifies one version of the file on disk; a write by anyone changes it.
struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    bool regular = false;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const QString& path)
{
    struct stat st {};
    Stamp s;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.regular = S_ISREG(st.st_mode);
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

// The first character of the line that is not a blank; 0 for a blank line.
QChar firstNonBlank(const QString& line)
{
    for (const QChar c : line)
        if (!c.isSpace())
            return c;
    return QChar();
}

// The section name of a header line ("[Name]"), or nothing for any other line.
std::optional<QString> headerName(const QString& line)
{
    if (firstNonBlank(line) != u'[')
        return std::nullopt;
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    return (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
}

// The key of a "key=value" line; nothing for comments, blank lines and lines without "=".
std::optional<QString> keyName(const QString& line, QString* value = nullptr)
{
    const QChar first = firstNonBlank(line);
    if (first.isNull() || first == u';' || first == u'[')
        return std::nullopt;
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'['))
        return std::nullopt;
    const qsizetype eq = t.indexOf(u'=');
    if (eq <= 0)
        return std::nullopt;
    const QString key = t.left(eq).trimmed();
    if (key.isEmpty())
        return std::nullopt;
    if (value) {
        QString v = t.mid(eq + 1).trimmed();
        if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        *value = v;
    }
    return key;
}

// A line break written into the file would start a key or section of its own, letting a value
// change other settings; breaks become blanks.
QString oneLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// Why a value written under these names could not be read back under them; empty when it can. A
// key holding "=" would read back as the part before it, a key starting with "[" or ";" as a
// section or a comment, a section name holding "]" would end its header early, and a line break
// in either would start a line of its own. Names of data go through EncodeIniName, which never
// leaves such a character.
QString sectionNameProblem(const QString& section)
{
    if (section.trimmed().isEmpty())
        return QStringLiteral("a section needs a name");
    if (section.contains(u'\n') || section.contains(u'\r'))
        return QStringLiteral("the section name \"%1\" holds a line break").arg(oneLine(section));
    if (section.contains(u']'))
        return QStringLiteral("the section name \"%1\" holds \"]\"").arg(section);
    return QString();
}

QString keyNameProblem(const QString& key)
{
    const QString k = key.trimmed();
    if (k.isEmpty())
        return QStringLiteral("a key needs a name");
    if (key.contains(u'\n') || key.contains(u'\r'))
        return QStringLiteral("the key name \"%1\" holds a line break").arg(oneLine(key));
    if (key.contains(u'='))
        return QStringLiteral("the key name \"%1\" holds \"=\"").arg(key);
    if (k.startsWith(u'[') || k.startsWith(u';'))
        return QStringLiteral("the key name \"%1\" starts with \"%2\"").arg(key, k.left(1));
    return QString();
}

// A section or key name as the index knows it: names match without regard to case or to the
// blanks around them.
QString folded(const QString& name)
{
    return name.trimmed().toCaseFolded();
}

// Whether the lines hold something besides blanks and comments, none of it in a section.
bool textWithoutSections(const QStringList& lines)
{
    bool text = false;
    for (const QString& l : lines) {
        const QString t = l.trimmed();
        if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#'))
            continue;
        if (headerName(t))
            return false;
        text = true;
    }
    return text;
}

}  // namespace

struct IniFile::Data {
    QString path;
    mutable std::mutex lock;
    mutable Stamp stamp;
    mutable bool loaded = false;
    mutable QStringList lines;
    mutable QString eol = QStringLiteral("\r\n");
    mutable bool bom = false;
    int updating = 0;
    bool pending = false;
    bool ownerOnly = false;
    QString lastError;
    // Why the file as last read could not be read as settings; unreadable: its content is no
    // settings (binary data, far too large); unread: it could not be opened or read whole this time
    // (no descriptor free, no access, a read that failed), so what it holds is unknown.
    mutable QString problem;
    mutable bool unreadable = false;
    mutable bool unread = false;

    enum class Why { NoSections, Unreadable, Unread };
    void tell(const QString& why, Why kind) const
    {
        problem = why;
        unreadable = kind == Why::Unreadable;
        unread = kind == Why::Unread;
        ReportSettingsProblem(path, why);
    }

    // Brings the lines up to date with the file on disk; an open update keeps its own lines.
    void refresh() const
    {
        if (updating > 0 && loaded)
            return;
        const Stamp now = stampOf(path);
        // A file that could not be read is tried again at every call, changed or not: what kept
        // it from being read (every descriptor in use, a moment without access) may have passed.
        if (loaded && now == stamp && !unread)
            return;
        loaded = true;
        stamp = now;
        lines.clear();
        dropIndex();
        bom = false;
        eol = QStringLiteral("\r\n");
        problem.clear();
        unreadable = false;
        unread = false;
        if (!now.exists)
            return;
        // A pipe or a device in the file's place holds no settings, and opening or reading it as
        // a file would hold the program for ever (a pipe nobody writes) or fill its memory (a
        // device that never ends): it is refused without being read, as a file of no settings.
        if (!now.regular) {
            QString notFile;
            if (!IsRegularFile(path, &notFile)) {
                tell(notFile, Why::Unreadable);
                return;
            }
        }
        if (now.size > IniFile::kMaxBytes) {
            tell(QStringLiteral("it holds %1 bytes, more than any settings file").arg(now.size), Why::Unreadable);
            return;
        }
        QByteArray bytes;
        QString error;
        if (!ReadRegularFile(path, IniFile::kMaxBytes, bytes, &error)) {
            tell(error, Why::Unread);
            return;
        }
        if (LooksLikeBinary(bytes)) {
            tell(QStringLiteral("it holds binary data, not settings"), Why::Unreadable);
            return;
        }
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            bom = true;
            bytes.remove(0, 3);
        }
        const qsizetype firstLf = bytes.indexOf('\n');
        if (firstLf >= 0)
            eol = (firstLf > 0 && bytes[firstLf - 1] == '\r') ? QStringLiteral("\r\n") : QStringLiteral("\n");
        const QString text = QString::fromUtf8(bytes);
        lines = text.split(u'\n');
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        for (QString& l : lines)
            if (l.endsWith(u'\r'))
                l.chop(1);
        if (textWithoutSections(lines))
            tell(QStringLiteral("it holds no [section], only text"), Why::NoSections);
    }

    // Writes the lines through the save helper: the file is replaced whole or stays as it was.
    // While an update is open the write waits for its end.
    bool save()
    {
        if (updating > 0) {
            pending = true;
            return true;
        }
        // A file whose content is unknown is never replaced: the settings it holds would be lost
        // for the one just written. Nothing is saved; the next call reads the file again.
        if (unread) {
            lastError = QStringLiteral("Cannot save %1: it could not be read (%2)").arg(path, problem);
            loaded = false;
            return false;
        }
        // What could not be read is kept under another name, for someone to look at or mend, and
        // the settings saved from now on go to a new file; a file that cannot be moved is left
        // alone and nothing is saved.
        if (unreadable) {
            if (!SetUnreadableFileAside(path)) {
                lastError = QStringLiteral("Cannot save %1: the file that could not be read cannot be kept aside").arg(path);
                loaded = false;
                return false;
            }
            unreadable = false;
            problem.clear();
        }
        QByteArray out;
        if (bom)
            out += "\xEF\xBB\xBF";
        for (const QString& l : lines) {
            out += l.toUtf8();
            out += eol.toLatin1();
        }
        QString error;
        SaveOptions options;
        if (ownerOnly) {
            options.ownerOnly = true;
            options.mode = 0600;
        }
        const bool ok = platform::SaveFile(path, out, &error, options);
        stamp = stampOf(path);
        if (!ok) {
            lastError = error;
            loaded = false;  // not written: the next call reads what the disk really holds
        }
        return ok;
    }

    // Whether a value written under these names reads back under them; else lastError says why.
    bool namesReadBack(const QString& section, const QStringList& keys)
    {
        QString problem = sectionNameProblem(section);
        for (qsizetype i = 0; i < keys.size() && problem.isEmpty(); ++i)
            problem = keyNameProblem(keys[i]);
        if (problem.isEmpty())
            return true;
        lastError = QStringLiteral("Cannot save %1: %2").arg(path, problem);
        return false;
    }

    // Where each section and key lies, so that a read costs the same in a file of a million keys
    // as in one of ten, and reading a whole file takes time in proportion to its size. Built
    // from the lines when first asked after a change; writes that only add at the end of the
    // file (how a program saves a list, section after section) keep it up to date, any other
    // change drops it.
    struct Span {
        qsizetype header = 0;  // the line of its first "[Name]"
        qsizetype end = 0;     // the next header's line, or the end of the file
        bool keysBuilt = false;
        QHash<QString, qsizetype> keys;  // folded key name -> its first line
    };
    mutable bool indexed = false;
    mutable std::vector<Span> spans;          // the first section of each name, in file order
    mutable QHash<QString, qsizetype> named;  // folded section name -> its place in spans
    mutable QStringList sectionNames;         // each name's first spelling, in file order
    // The span that runs to the end of the file; -1 when the last section is a second one of
    // its name (or there is none).
    mutable qsizetype lastSpan = -1;

    void dropIndex() const
    {
        indexed = false;
        spans.clear();
        named.clear();
        sectionNames.clear();
        lastSpan = -1;
    }

    void buildIndex() const
    {
        if (indexed)
            return;
        dropIndex();
        indexed = true;
        qsizetype open = -1;  // the span whose end is not found yet
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const auto name = headerName(lines[i]);
            if (!name)
                continue;
            if (open >= 0)
                spans[size_t(open)].end = i;
            open = -1;
            const QString key = folded(*name);
            if (named.contains(key))
                continue;
            open = qsizetype(spans.size());
            named.insert(key, open);
            spans.push_back(Span{i, lines.size(), false, {}});
            if (!name->isEmpty())
                sectionNames << *name;
        }
        lastSpan = open;
    }

    // The first section named so; null when there is none.
    Span* span(const QString& section) const
    {
        buildIndex();
        const qsizetype at = named.value(folded(section), -1);
        return at < 0 ? nullptr : &spans[size_t(at)];
    }

    const QHash<QString, qsizetype>& keysOf(Span& s) const
    {
        if (!s.keysBuilt) {
            s.keysBuilt = true;
            for (qsizetype i = s.header + 1; i < s.end; ++i) {
                const auto k = keyName(lines[i]);
                // Later copies of a key do not count.
                if (k && !s.keys.contains(folded(*k)))
                    s.keys.insert(folded(*k), i);
            }
        }
        return s.keys;
    }

    // [header, end) of the first section named so; header -1 when there is none.
    std::pair<qsizetype, qsizetype> findSection(const QString& section) const
    {
        const Span* s = span(section);
        return s ? std::pair{s->header, s->end} : std::pair<qsizetype, qsizetype>{-1, lines.size()};
    }

    qsizetype findKey(const QString& section, const QString& key, QString* value = nullptr) const
    {
        Span* s = span(section);
        if (!s)
            return -1;
        const auto& keys = keysOf(*s);
        const auto found = keys.constFind(folded(key));
        if (found == keys.constEnd())
            return -1;
        if (value)
            keyName(lines[*found], value);
        return *found;
    }

    // The key names of the first section named so, first spelling, each once; with their values
    // ("key=value") when values is given.
    QStringList sectionKeys(const QString& section, bool values) const
    {
        QStringList out;
        const Span* s = span(section);
        if (!s)
            return out;
        QSet<QString> seen;
        for (qsizetype i = s->header + 1; i < s->end; ++i) {
            QString value;
            const auto k = keyName(lines[i], values ? &value : nullptr);
            if (!k || seen.contains(folded(*k)))
                continue;
            seen.insert(folded(*k));
            out << (values ? *k + u'=' + value : *k);
        }
        return out;
    }

    // Adds a line at pos inside the section; the index follows when the section is the file's
    // last, which is where a program saving a list writes.
    void insertIntoSection(Span& s, qsizetype pos, const QString& line, const QString& key)
    {
        const bool last = s.end == lines.size();
        lines.insert(pos, line);
        if (!last) {
            dropIndex();
            return;
        }
        ++s.end;
        if (s.keysBuilt)
            s.keys.insert(folded(key), pos);
    }

    // Adds a new section with its first line at the end of the file, after a blank line.
    void appendSection(const QString& section, const QString& line, const QString& key)
    {
        buildIndex();
        if (!lines.isEmpty() && !lines.back().trimmed().isEmpty())
            lines.append(QString());
        const qsizetype header = lines.size();
        lines.append(u'[' + oneLine(section.trimmed()) + u']');
        lines.append(line);
        if (lastSpan >= 0)
            spans[size_t(lastSpan)].end = header;
        lastSpan = qsizetype(spans.size());
        named.insert(folded(section), lastSpan);
        spans.push_back(Span{header, lines.size(), true, {{folded(key), header + 1}}});
        if (!section.trimmed().isEmpty())
            sectionNames << section.trimmed();
    }
};

IniFile::IniFile(const QString& path) : d(std::make_unique<Data>())
{
    d->path = path;
}

IniFile::~IniFile() = default;

QString IniFile::FileName() const
{
    return d->path;
}

void IniFile::KeepPrivate()
{
    d->ownerOnly = true;
}

QString IniFile::ReadProblem() const
{
    std::lock_guard g(d->lock);
    d->refresh();
    return d->problem;
}

bool IniFile::ReadFailed() const
{
    std::lock_guard g(d->lock);
    d->refresh();
    return d->unread || d->unreadable;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    std::lock_guard g(d->lock);
    d->refresh();
    QString value;
    return d->findKey(section, key, &value) >= 0 ? value : def;
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    std::lock_guard g(d->lock);
    if (!d->namesReadBack(section, {key}))
        return false;
    d->refresh();
    const QString line = key.trimmed() + u'=' + oneLine(value);
    const qsizetype at = d->findKey(section, key);
    if (at >= 0) {
        // The same line again changes nothing on disk: no write, nothing that can fail.
        if (d->lines[at] == line)
            return true;
        // The same key, so the index still holds.
        d->lines[at] = line;
    } else if (Data::Span* s = d->span(section)) {
        // After the section's last non-blank line, so a blank line before the next section stays.
        qsizetype pos = s->end;
        while (pos > s->header + 1 && d->lines[pos - 1].trimmed().isEmpty())
            --pos;
        d->insertIntoSection(*s, pos, line, key);
    } else {
        d->appendSection(section, line, key);
    }
    return d->save();
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    QString s = ReadString(section, key, QString());
    bool ok = false;
    int v = 0;
    if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X'))
        v = s.mid(2).toInt(&ok, 16);
    else if (s.size() > 1 && s[0] == u'$')
        v = s.mid(1).toInt(&ok, 16);
    else
        v = s.toInt(&ok, 10);
    return ok ? v : def;
}

bool IniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList IniFile::ReadSection(const QString& section) const
{
    std::lock_guard g(d->lock);
    d->refresh();
    return d->sectionKeys(section, false);
}

QStringList IniFile::ReadSectionValues(const QString& section) const
{
    std::lock_guard g(d->lock);
    d->refresh();
    return d->sectionKeys(section, true);
}

QStringList IniFile::ReadSections() const
{
    std::lock_guard g(d->lock);
    d->refresh();
    d->buildIndex();
    return d->sectionNames;
}

bool IniFile::EraseSection(const QString& section)
{
    std::lock_guard g(d->lock);
    d->refresh();
    bool changed = false;
    // Every section of that name goes, with all its lines.
    for (;;) {
        const auto [header, end] = d->findSection(section);
        if (header < 0)
            break;
        d->lines.remove(header, end - header);
        d->dropIndex();
        changed = true;
    }
    return !changed || d->save();
}

bool IniFile::ReplaceSection(const QString& section, const QList<std::pair<QString, QString>>& values)
{
    std::lock_guard g(d->lock);
    // A blank key names nothing and is left out; any other that could not be read back keeps
    // the whole section from being written, as half of it would read as other settings.
    QStringList keys;
    for (const auto& entry : values)
        if (!entry.first.trimmed().isEmpty())
            keys << entry.first;
    if (!d->namesReadBack(section, keys))
        return false;
    d->refresh();
    const QStringList before = d->lines;
    QStringList body;
    body << u'[' + oneLine(section.trimmed()) + u']';
    for (const auto& [key, value] : values)
        if (!key.trimmed().isEmpty())
            body << key.trimmed() + u'=' + oneLine(value);
    qsizetype at = -1;
    for (;;) {
        const auto [header, end] = d->findSection(section);
        if (header < 0)
            break;
        if (at < 0)
            at = header;
        // Blank lines that separated the section from the next one stay.
        qsizetype stop = end;
        while (stop > header + 1 && d->lines[stop - 1].trimmed().isEmpty())
            --stop;
        d->lines.remove(header, stop - header);
        d->dropIndex();
    }
    if (at < 0) {
        if (!d->lines.isEmpty() && !d->lines.back().trimmed().isEmpty())
            d->lines.append(QString());
        at = d->lines.size();
    }
    // Put in whole, not line by line: a section of many keys costs one move of the lines after it.
    d->lines = d->lines.mid(0, at) + body + d->lines.mid(at);
    d->dropIndex();
    // A section written again as it stood is not written at all.
    return d->lines == before || d->save();
}

bool IniFile::SectionExists(const QString& section) const
{
    std::lock_guard g(d->lock);
    d->refresh();
    const Data::Span* s = d->span(section);
    if (!s)
        return false;
    for (qsizetype i = s->header + 1; i < s->end; ++i)
        if (keyName(d->lines[i]))
            return true;
    return false;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const
{
    std::lock_guard g(d->lock);
    d->refresh();
    return d->findKey(section, key) >= 0;
}

bool IniFile::DeleteKey(const QString& section, const QString& key)
{
    std::lock_guard g(d->lock);
    d->refresh();
    const qsizetype at = d->findKey(section, key);
    if (at < 0)
        return true;
    d->lines.removeAt(at);
    d->dropIndex();
    return d->save();
}

void IniFile::Clear()
{
    std::lock_guard g(d->lock);
    d->refresh();
    d->lines.clear();
    d->dropIndex();
    d->bom = false;
    d->save();
}

void IniFile::BeginUpdate()
{
    std::lock_guard g(d->lock);
    d->refresh();
    if (d->updating++ == 0)
        d->pending = false;
}

bool IniFile::EndUpdate()
{
    std::lock_guard g(d->lock);
    if (d->updating == 0 || --d->updating > 0)
        return true;
    const bool write = d->pending;
    d->pending = false;
    return !write || d->save();
}

QString IniFile::LastError() const
{
    std::lock_guard g(d->lock);
    return d->lastError;
}

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

bool escapedInNames(QChar c)
{
    switch (c.unicode()) {
    case '[': case ']': case ';': case '=': case '"': case '\'': case '\t': case '\r': case '\n':
        return true;
    default:
        return false;
    }
}

}  // namespace

QString IniValueText(const QString& value)
{
    const QString text = oneLine(value);
    if (text.isEmpty())
        return text;
    const auto changesWhenRead = [](QChar c) { return c.isSpace() || c == u'"' || c == u'\''; };
    if (changesWhenRead(text.front()) || changesWhenRead(text.back()))
        return u'"' + text + u'"';
    return text;
}

namespace {

// Writes as "%" and two upper-case hex digits each character escaped() picks out, and every "%"
// that two hex digits follow, so that DecodeIniName gives the text back.
template <typename Pick>
QString percentEncoded(const QString& text, Pick escaped)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool escape = escaped(c, i)
            || (c == u'%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]));
        if (escape && c.unicode() < 0x100)
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

}  // namespace

QString IniValueTextKeepingLines(const QString& value)
{
    return IniValueText(percentEncoded(value, [](QChar c, qsizetype) { return c == u'\r' || c == u'\n'; }));
}

QString EncodeIniName(const QString& name)
{
    return percentEncoded(name, [&](QChar c, qsizetype i) {
        const bool atEdge = i == 0 || i == name.size() - 1;
        return escapedInNames(c) || (atEdge && c.isSpace());
    });
}

QString DecodeIniName(const QString& encoded)
{
    if (!encoded.contains(u'%'))
        return encoded;
    QString out;
    out.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == u'%' && i + 2 < encoded.size() && isHexDigit(encoded[i + 1]) && isHexDigit(encoded[i + 2])) {
            out += QChar(char16_t(encoded.mid(i + 1, 2).toUShort(nullptr, 16)));
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

}  // namespace platform
