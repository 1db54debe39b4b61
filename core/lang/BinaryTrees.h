#pragma once
// The table of user variables of the variable language.

#include <QHash>
#include <QList>
#include <QString>

namespace lang {

// One user variable: its name without "$$" and its value, already expanded when it was stored.
struct tNode {
    QString name;
    QString value;
};

// User variables in the order of their first assignment. Names match without regard to the case of
// A to Z only (other letters must match exactly). Found through an index, so that loading a file
// of many variables takes time in proportion to their number.
class tQuickLookup {
public:
    int IndexOfName(const QString& name) const;
    // The value, or the empty text for an unknown name.
    QString GetValue(const QString& name) const;
    // Replaces the value of a known name (keeping the name's stored spelling) or appends a new node.
    void SetValue(const QString& name, const QString& value);

    int Count() const { return int(nodes.size()); }
    const tNode& Node(int index) const { return nodes.at(index); }

private:
    QList<tNode> nodes;
    QHash<QString, int> index;  // LowerAscii(name) -> its node
};

// Compares two texts with only A to Z folded, as the variable language compares names.
bool SameTextAscii(const QString& a, const QString& b);
// Lower-cases A to Z only.
QString LowerAscii(const QString& text);
// Upper-cases a to z only.
QString UpperAscii(const QString& text);

}  // namespace lang
