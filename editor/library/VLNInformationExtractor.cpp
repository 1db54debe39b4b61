/*
 * Builds the record the editor shows for a plug-in or helper program from two ELF sections, and
 * makes display names out of file names. ReadFileVersionInfo resets the record, decodes the icon,
 * then gathers the lines of the version text into blocks. The record's texts are filled after the
 * whole section has been parsed, when the blocks are merged in order through TakeIfSet and
 * ParseFileVersion splits the version. TidyName stands apart and works on plain text.
 */
#include "editor/library/VLNInformationExtractor.h"

#include "platform/files/FileVersionInfo.h"

#include <QStringList>

#include <algorithm>

namespace {

// The version's four numbers from "major.minor.release.build"; missing or unreadable parts are 0.
void ParseFileVersion(const QString& text, tVLNData& r)
{
    const QStringList parts = text.trimmed().split(u'.');
    quint16 n[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const uint v = parts[i].trimmed().toUInt(&ok);
        // The range test comes before the narrowing: 70000 becomes 0 here, where a bare cast would
        // wrap it to 4464.
        n[i] = ok && v <= 0xFFFF ? quint16(v) : 0;
    }
    r.VersionMajor = n[0];
    r.VersionMinor = n[1];
    r.VersionRelease = n[2];
    r.VersionBuild = n[3];
    r.VersionText = QStringLiteral("V%1.%2.%3.%4").arg(n[0]).arg(n[1]).arg(n[2]).arg(n[3]);
}

// A blank value leaves the field as it is, so a later block cannot erase what an earlier one gave.
void TakeIfSet(QString& field, const QString& value)
{
    const QString v = value.trimmed();
    if (!v.isEmpty())
        field = v;
}

}  // namespace

void ReadFileVersionInfo(const QString& file, tVLNData& record)
{
    // Resetting first means the early return below leaves nothing from a file read before.
    record = tVLNData();

    QByteArray bytes;
    if (platform::ReadElfSection(file, platform::kIconSection, bytes))
        record.Icon = QImage::fromData(bytes, "PNG");

    if (!platform::ReadElfSection(file, platform::kVersionInfoSection, bytes))
        return;

    // Sections of several objects are joined by the linker, often with a terminating zero each.
    QString text = QString::fromUtf8(bytes);
    // A terminating zero becomes a line break; otherwise one object's last line and the next
    // object's first would run together.
    text.replace(QChar(0), u'\n');
    QString version;
    bool versionSeen = false;
    struct Block {
        QString description, longDesc, category, url;
    };
    // Starting with one block gives lines before the first "[...]" a place and keeps blocks.last()
    // valid.
    QList<Block> blocks(1);
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            blocks.append(Block());
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Drops lines without "=" or with nothing before it. The first "=" splits, so "Url=a?b=c"
        // keeps "a?b=c" as its value.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1);
        Block& b = blocks.last();
        if (key.compare(QLatin1String("FileVersion"), Qt::CaseInsensitive) == 0) {
            // The first FileVersion wins, even an empty one, whereas a string repeated within a
            // block takes its last value.
            if (!versionSeen)
                version = value;
            versionSeen = true;
        } else if (key.compare(QLatin1String("FileDescription"), Qt::CaseInsensitive) == 0) {
            b.description = value;
        } else if (key.compare(QLatin1String("LongDesc"), Qt::CaseInsensitive) == 0) {
            b.longDesc = value;
        } else if (key.compare(QLatin1String("Category"), Qt::CaseInsensitive) == 0) {
            b.category = value;
        } else if (key.compare(QLatin1String("Url"), Qt::CaseInsensitive) == 0) {
            b.url = value;
        }
    }

    ParseFileVersion(version, record);
    for (const Block& b : blocks) {
        TakeIfSet(record.Description, b.description);
        TakeIfSet(record.LongDesc, b.longDesc);
        TakeIfSet(record.Category, b.category);
        TakeIfSet(record.Url, b.url);
    }
}

QString TidyName(const QString& text, bool stripExtension)
{
    QString input = text;
    if (stripExtension) {
        // The extension starts at the last "." of the file name part.
        const qsizetype dot = input.lastIndexOf(u'.');
        const qsizetype slash = std::max(input.lastIndexOf(u'/'), input.lastIndexOf(u'\\'));
        // With "folder.d\clock" the dot is at 6 and the separator at 8, so nothing is cut. With
        // neither present both are -1, and again nothing is cut.
        if (dot > slash)
            input.truncate(dot);
    }
    QString copy = input;
    for (qsizetype i = 0; i < copy.size(); ++i) {
        const char16_t c = copy[i].unicode();
        if (c >= u'A' && c <= u'Z')
            copy[i] = QChar(c + 32);
    }
    for (qsizetype i = 0; i < copy.size(); ++i) {
        if (i > 0 && copy[i - 1] != u' ')
            continue;
        const char16_t c = copy[i].unicode();
        if (c >= u'a' && c <= u'z')
            copy[i] = QChar(c - 32);
    }
    // "My plugin" and its tidied form both begin with "My", so the input is returned; "RSS feed"
    // begins with "RS" against "Rs", so "Rss Feed" is.
    return input.left(2) == copy.left(2) ? input : copy;
}
