#pragma once
// What the editor shows about a plug-in or helper program file: its description texts, version
// and icon, as the file carries them in its ".vlninfo" and ".vlnicon" sections.
//
// ".vlninfo" holds "key=value" lines. "FileVersion" gives the file version ("1.2.3.4"); the
// string values ("FileDescription", "LongDesc", "Category", "Url") may come in several blocks,
// each opened by a line "[<language><code page>]" in hexadecimal ("[040904B0]"); lines before
// the first such line form a block of their own. Blocks are read in order and a later block's
// value replaces an earlier one only where it is not empty. ".vlnicon" holds a PNG picture.
#include <QImage>
#include <QString>

#include <cstdint>

struct tVLNData {
    QString Description;
    QString VersionText;  // "V" + major.minor.release.build; empty without version information
    quint16 VersionBuild = 0;
    quint16 VersionRelease = 0;
    quint16 VersionMinor = 0;
    quint16 VersionMajor = 0;
    QImage Icon;  // null when the file has none
    QString LongDesc;
    QString Category;  // category names separated by ","
    QString Url;
};

// Fills the record from the file without loading it; never fails (missing parts stay empty).
void ReadFileVersionInfo(const QString& file, tVLNData& record);

// A display name from a file name or category text: "my plugin" becomes "My Plugin", a text
// whose first two characters already read so ("My plugin") stays as it is; with stripExtension
// the file extension goes first.
QString TidyName(const QString& text, bool stripExtension);
