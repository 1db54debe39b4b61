#pragma once
#include <QByteArray>
#include <QString>

#include <vector>

// One node line of a scripts folder's groups file "scripts.sfs": a group or a script entry,
// named with the name of the group that holds it (empty at the top level).
struct TScriptGroupLine {
    QString parent;
    int icon = 2;
    bool isScript = false;
    QString name;
};

// The file keeps '"', '<' and '>' of a name as the single bytes 176, 197 and 252, so that a name
// never ends a field early; every other character is written as its UTF-8 bytes. What those
// bytes cannot carry is written as a character reference "&#" decimal ";": a quote right after
// "<" (the bytes 197 176 are also the UTF-8 of the letter U+0170), control characters (a line
// break would split the line), and a "&" followed by "#".
QByteArray EncodeGroupName(const QString& name);
// The reverse: a character reference is its character; bytes that form a UTF-8 character are
// that character; a byte outside one is an escape (176 '"', 197 or 229 '<', 252 or 220 '>') or
// else read as Latin-1. Files written before references were used read as they did.
QString DecodeGroupName(const QByteArray& bytes);

// The file's line for a node (without its line end).
QByteArray ScriptGroupFileLine(const TScriptGroupLine& node);
// The node lines of a file's text, in file order. Lines that do not begin with "<node" are
// skipped, and so are node lines whose flag is neither "-1", "0" nor a Boolean word; an icon
// that is no number reads as 2.
std::vector<TScriptGroupLine> ParseScriptGroupFile(const QByteArray& text);
