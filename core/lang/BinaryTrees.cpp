/*
 * Keeps named values in a list in insertion order, beside a hash from the lower-cased name to the
 * list position. Reads and writes both go through IndexOfName, so "Foo" and "FOO" reach the same
 * node.
 */
#include "core/lang/BinaryTrees.h"

namespace lang {

namespace {

QChar FoldAscii(QChar c)
{
    return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c;
}

}  // namespace

bool SameTextAscii(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (FoldAscii(a.at(i)) != FoldAscii(b.at(i)))
            return false;
    return true;
}

QString LowerAscii(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        c = FoldAscii(c);
    return out;
}

QString UpperAscii(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return out;
}

int tQuickLookup::IndexOfName(const QString& name) const
{
    return index.value(LowerAscii(name), -1);
}

QString tQuickLookup::GetValue(const QString& name) const
{
    const int i = IndexOfName(name);
    return i < 0 ? QString() : nodes.at(i).value;
}

void tQuickLookup::SetValue(const QString& name, const QString& value)
{
    const int i = IndexOfName(name);
    if (i >= 0) {
        nodes[i].value = value;
        return;
    }
    // The size before the append is the position the new node is about to take, so these two lines
    // must stay in this order. The stored positions stay valid because nodes are appended or
    // changed in place.
    index.insert(LowerAscii(name), int(nodes.size()));
    nodes.append(tNode{name, value});
}

}  // namespace lang
