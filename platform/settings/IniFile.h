#pragma once
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace platform {

// A profile (".ini") file with the behaviour Windows programs expect: section and key names
// match without regard to case, every write goes straight to disk, and everything else in the
// file (other sections, comments, blank lines, the file's line ends) is kept as it was.
// Each call reads the file afresh when it changed on disk, so two programs (or two objects)
// sharing one file see each other's writes. Reads accept LF and CRLF; new files get CRLF.
// Every write replaces the file whole through the save helper (platform/files/SaveFile.h): a
// write that fails (a full disk, a read-only folder) answers false, leaves the file as it was,
// and LastError says why; the object then reads the file as the disk holds it.
// A file whose content is no settings (binary data, larger than any settings file, a pipe or a
// device in its place, which is never opened as a file) reads as empty,
// so every read gives its default; it is told once (SettingsProblems.h), and the first write keeps
// it under another name before it writes a new file, so that nothing of what it held is lost. A
// file that exists but could not be opened or read whole (every descriptor in use, no access)
// reads as empty too and is told, but is tried again at the next call, and no write replaces it
// while it stays unread: the write answers false. A text file without a single section is told
// too, and read and written as usual.
class IniFile {
public:
    explicit IniFile(const QString& path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    QString FileName() const;
    // The file holds secrets (password hashes): every write of this object leaves it readable
    // and writable by its owner only (0600), whatever modes it had.
    void KeepPrivate();
    // Why the file could not be read as settings when it was last read; empty when it could (or
    // does not exist).
    QString ReadProblem() const;
    // True when the file exists but nothing could be read from it: it could not be opened or read
    // whole just now (no access, every descriptor in use), or it holds no settings at all (binary
    // data, far too large). Every read then gives its default, which a reader that already holds
    // values must tell from "no such key".
    bool ReadFailed() const;
    // Larger files are not read (told as a file of no settings): no settings file comes near it,
    // the largest real ones (a list of ten thousand feeds, a media library's lengths) hold a few
    // megabytes. Below it, reading a file takes time in proportion to its size.
    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

    // The value with surrounding blanks removed and one pair of matching quotes taken off;
    // def when the section or key is missing.
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Line breaks in the value are written as blanks, so a value can never add keys or sections
    // of its own. Names that could not be read back are not written (false, LastError says why):
    // a key holding "=" or a line break or starting with "[" or ";", a section holding "]" or a
    // line break. Names taken from data go through EncodeIniName first.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    // Decimal, "$1F" or "0x1F"; def when missing or not a whole number.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    bool WriteInteger(const QString& section, const QString& key, int value);
    // A number other than 0 is true; written as "1" / "0".
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    bool WriteBool(const QString& section, const QString& key, bool value);

    QStringList ReadSection(const QString& section) const;        // key names, first spelling
    QStringList ReadSectionValues(const QString& section) const;  // "key=value"
    QStringList ReadSections() const;
    bool EraseSection(const QString& section);
    // Erases the section and writes it anew with exactly these keys (a blank one is left out; a
    // name WriteString refuses refuses the whole section), in this order, in one
    // replace of the file: a reader (or a crash) sees the old section or the new one, never a
    // section half rewritten. The section keeps the place of its first occurrence.
    bool ReplaceSection(const QString& section, const QList<std::pair<QString, QString>>& values);
    // True when the section holds at least one key (an empty section counts as missing).
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    bool DeleteKey(const QString& section, const QString& key);
    // Empties the file: every section, comment and line goes.
    void Clear();

    // Between these, writes change only the object's own copy (which reads then return), and
    // EndUpdate writes the file once: many keys saved together cost one write, and either all of
    // them reach the disk or none does. True when the file was written (or nothing changed).
    // Updates nest; the outermost end writes.
    void BeginUpdate();
    bool EndUpdate();
    // Why the last write that failed did so.
    QString LastError() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// The text written after "key=" for value in an ini-style file, so that a profile reader (one
// that takes the blanks off both ends of a value and then one pair of matching quotes, as
// ReadString does) gives value back: the value itself, or the value in double quotes when it
// starts or ends with a blank or a quote. Line breaks become blanks, as in every write.
QString IniValueText(const QString& value);
// The same for a value whose line breaks must survive (a page id, a script's name): line breaks,
// and a "%" that two hex digits follow, are written as EncodeIniName writes them, and the reader
// gives the value back with DecodeIniName after taking the quotes off.
QString IniValueTextKeepingLines(const QString& value);

// A name (a file name, a page id) used as a key or section name of an ini-style file: "[", "]",
// ";", "=", quotes, tabs, line breaks and blanks at either end are written as "%" and two
// upper-case hex digits, and so is a "%" that two hex digits follow, so that no name can start a
// section, a comment or a value of its own. A name without these characters stays as it is, and
// a file written before names were encoded reads as it was (unless a name there happened to hold
// "%" and two hex digits).
QString EncodeIniName(const QString& name);
QString DecodeIniName(const QString& encoded);

}  // namespace platform
