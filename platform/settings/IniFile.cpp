#include "platform/settings/IniFile.h"

#include "platform/settings/SettingsProblems.h"

#include <QFile>
#include <QSaveFile>

#include <mutex>
#include <optional>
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
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const QString& path)
{
    struct stat st {};
    Stamp s;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

// The section name of a header line ("[Name]"), or nothing for any other line.
std::optional<QString> headerName(const QString& line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    return (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
}

// The key of a "key=value" line; nothing for comments, blank lines and lines without "=".
std::optional<QString> keyName(const QString& line, QString* value = nullptr)
{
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

bool sameName(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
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
    // Why the file as last read could not be read as settings; unreadable: not even as text.
    mutable QString problem;
    mutable bool unreadable = false;

    void tell(const QString& why, bool unread) const
    {
        problem = why;
        unreadable = unread;
        ReportSettingsProblem(path, why);
    }

    // Brings the lines up to date with the file on disk.
    void refresh() const
    {
        const Stamp now = stampOf(path);
        if (loaded && now == stamp)
            return;
        loaded = true;
        stamp = now;
        lines.clear();
        bom = false;
        eol = QStringLiteral("\r\n");
        problem.clear();
        unreadable = false;
        if (!now.exists)
            return;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            tell(QStringLiteral("it cannot be opened: %1").arg(f.errorString()), true);
            return;
        }
        if (now.size > IniFile::kMaxBytes) {
            tell(QStringLiteral("it holds %1 bytes, more than any settings file").arg(now.size), true);
            return;
        }
        QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError || bytes.size() != now.size) {
            tell(QStringLiteral("it could not be read whole: %1").arg(f.errorString()), true);
            return;
        }
        if (LooksLikeBinary(bytes)) {
            tell(QStringLiteral("it holds binary data, not settings"), true);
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
            tell(QStringLiteral("it holds no [section], only text"), false);
    }

    void save()
    {
        // What could not be read is kept under another name, for someone to look at or mend, and
        // the settings saved from now on go to a new file; a file that cannot be moved is left
        // alone and nothing is saved.
        if (unreadable) {
            if (!SetUnreadableFileAside(path)) {
                loaded = false;
                return;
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
        QSaveFile f(path);
        f.setDirectWriteFallback(true);
        const bool ok = f.open(QIODevice::WriteOnly) && f.write(out) == out.size() && f.commit();
        stamp = stampOf(path);
        if (!ok)
            loaded = false;  // not written: the next call reads what the disk really holds
    }

    // [header, end) of the first section named so; header -1 when there is none.
    std::pair<qsizetype, qsizetype> findSection(const QString& section) const
    {
        qsizetype header = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const auto name = headerName(lines[i]);
            if (!name)
                continue;
            if (header >= 0)
                return {header, i};
            if (sameName(*name, section))
                header = i;
        }
        return {header, lines.size()};
    }

    qsizetype findKey(const QString& section, const QString& key, QString* value = nullptr) const
    {
        const auto [header, end] = findSection(section);
        if (header < 0)
            return -1;
        for (qsizetype i = header + 1; i < end; ++i) {
            const auto k = keyName(lines[i], value);
            if (k && sameName(*k, key))
                return i;
        }
        return -1;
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

QString IniFile::ReadProblem() const
{
    std::lock_guard g(d->lock);
    d->refresh();
    return d->problem;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    std::lock_guard g(d->lock);
    d->refresh();
    QString value;
    return d->findKey(section, key, &value) >= 0 ? value : def;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    if (section.trimmed().isEmpty() || key.trimmed().isEmpty() || key.contains(u'\n') || key.contains(u'\r'))
        return;
    std::lock_guard g(d->lock);
    d->refresh();
    const QString line = key.trimmed() + u'=' + oneLine(value);
    const qsizetype at = d->findKey(section, key);
    if (at >= 0) {
        d->lines[at] = line;
    } else {
        const auto [header, end] = d->findSection(section);
        if (header >= 0) {
            // After the section's last non-blank line, so a blank line before the next section stays.
            qsizetype pos = end;
            while (pos > header + 1 && d->lines[pos - 1].trimmed().isEmpty())
                --pos;
            d->lines.insert(pos, line);
        } else {
            if (!d->lines.isEmpty() && !d->lines.back().trimmed().isEmpty())
                d->lines.append(QString());
            d->lines.append(u'[' + oneLine(section.trimmed()) + u']');
            d->lines.append(line);
        }
    }
    d->save();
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

void IniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList IniFile::ReadSection(const QString& section) const
{
    std::lock_guard g(d->lock);
    d->refresh();
    QStringList keys;
    const auto [header, end] = d->findSection(section);
    if (header < 0)
        return keys;
    for (qsizetype i = header + 1; i < end; ++i) {
        const auto k = keyName(d->lines[i]);
        if (k && !keys.contains(*k, Qt::CaseInsensitive))
            keys << *k;
    }
    return keys;
}

QStringList IniFile::ReadSectionValues(const QString& section) const
{
    QStringList out;
    for (const QString& key : ReadSection(section))
        out << key + u'=' + ReadString(section, key, QString());
    return out;
}

QStringList IniFile::ReadSections() const
{
    std::lock_guard g(d->lock);
    d->refresh();
    QStringList names;
    for (const QString& l : d->lines) {
        const auto name = headerName(l);
        if (name && !name->isEmpty() && !names.contains(*name, Qt::CaseInsensitive))
            names << *name;
    }
    return names;
}

void IniFile::EraseSection(const QString& section)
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
        changed = true;
    }
    if (changed)
        d->save();
}

void IniFile::ReplaceSection(const QString& section, const QList<std::pair<QString, QString>>& values)
{
    if (section.trimmed().isEmpty())
        return;
    std::lock_guard g(d->lock);
    d->refresh();
    QStringList body;
    body << u'[' + oneLine(section.trimmed()) + u']';
    for (const auto& [key, value] : values) {
        if (key.trimmed().isEmpty() || key.contains(u'\n') || key.contains(u'\r'))
            continue;
        body << key.trimmed() + u'=' + oneLine(value);
    }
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
    }
    if (at < 0) {
        if (!d->lines.isEmpty() && !d->lines.back().trimmed().isEmpty())
            d->lines.append(QString());
        at = d->lines.size();
    }
    for (qsizetype i = 0; i < body.size(); ++i)
        d->lines.insert(at + i, body[i]);
    d->save();
}

bool IniFile::SectionExists(const QString& section) const
{
    return !ReadSection(section).isEmpty();
}

bool IniFile::ValueExists(const QString& section, const QString& key) const
{
    std::lock_guard g(d->lock);
    d->refresh();
    return d->findKey(section, key) >= 0;
}

void IniFile::DeleteKey(const QString& section, const QString& key)
{
    std::lock_guard g(d->lock);
    d->refresh();
    const qsizetype at = d->findKey(section, key);
    if (at < 0)
        return;
    d->lines.removeAt(at);
    d->save();
}

}  // namespace platform
