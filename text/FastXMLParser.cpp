/*
 * Reads XML leniently from bytes into a tree of elements, answers path look-ups on that tree and
 * writes it back as text. Loading takes off the declaration and the DOCTYPE, then two functions
 * that call each other fill the tree, each child under a key of its name and its number among
 * siblings of that name, as in "item{2}". Text and attributes stay in the tree as they were
 * written; entities are translated when a value is read or set by path, if that is switched on.
 * Look-ups remember the elements of the last path, so replacing the tree must also clear that
 * memory.
 */
#include "text/FastXMLParser.h"

#include "platform/files/RegularFile.h"
#include "platform/files/SaveFile.h"
#include "text/CodePageTranslation.h"

#include <QIODevice>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>
#include <cstdio>
#include <cstring>

namespace {

// The cast matters where char is signed: without it the bytes of a UTF-8 sequence, all 128 or
// above, would be negative and count as blanks.
inline bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

// Folds A to Z and leaves other bytes alone, so names with non-ASCII letters match only when those
// letters are the same bytes.
inline char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

inline bool SameText(const char* a, qsizetype na, const char* b, qsizetype nb)
{
    if (na != nb)
        return false;
    // Most names that match are spelled alike, so the plain comparison usually settles a match
    // before the slower folding loop.
    if (std::memcmp(a, b, size_t(na)) == 0)
        return true;
    for (qsizetype i = 0; i < na; ++i)
        if (a[i] != b[i] && FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

inline bool SameText(const QByteArray& a, const QByteArray& b)
{
    return SameText(a.constData(), a.size(), b.constData(), b.size());
}

inline bool SameBytes(const QByteArray& a, const char* b, qsizetype nb)
{
    // With nb 0 the pointer may be null, which memcmp must not be given even for no bytes.
    return a.size() == nb && (nb == 0 || std::memcmp(a.constData(), b, size_t(nb)) == 0);
}

// A hash that two texts SameText finds equal share (FNV-1a over the case-folded bytes).
uint32_t FoldedHash(const char* text, qsizetype length)
{
    uint32_t h = 2166136261u;
    // Folding before hashing is what keeps the hash in step with SameText. The unsigned cast stops
    // a byte of 128 or above from being sign-extended into the upper bits of h, and h wraps at 32
    // bits.
    for (qsizetype i = 0; i < length; ++i)
        h = (h ^ static_cast<unsigned char>(FoldAscii(text[i]))) * 16777619u;
    return h;
}

// Below this many children a plain scan finds a key sooner than an index could be made.
constexpr qsizetype kIndexedChildren = 16;

// Trims bytes of 32 and below at both ends of [begin, end).
QByteArray TrimmedRange(const char* begin, const char* end)
{
    while (begin < end && IsTrimmed(*begin))
        ++begin;
    while (end > begin && IsTrimmed(end[-1]))
        --end;
    return QByteArray(begin, end - begin);
}

QByteArray Trimmed(const QByteArray& text)
{
    // Text with nothing to trim is returned shared, without a copy. The isEmpty() test comes first
    // because front() and back() need at least one byte.
    if (text.isEmpty() || (!IsTrimmed(text.front()) && !IsTrimmed(text.back())))
        return text;
    return TrimmedRange(text.constData(), text.constData() + text.size());
}

// Finds the first occurrence of the n bytes of what (n at least 1) in [from, end), or null. memchr
// jumps to the next candidate for the first byte, and memcmp checks the rest.
const char* Find(const char* from, const char* end, const char* what, size_t n)
{
    if (end - from < qsizetype(n))
        return nullptr;
    // The last position where a match still fits. Searching no further than this keeps memcmp from
    // reading past end.
    const char* last = end - n;
    for (const char* p = from; p <= last; ++p) {
        p = static_cast<const char*>(std::memchr(p, what[0], size_t(last - p) + 1));
        if (!p)
            return nullptr;
        if (std::memcmp(p, what, n) == 0)
            return p;
    }
    return nullptr;
}

const char* FindChar(const char* from, const char* end, char c)
{
    // Callers pass positions one past a hit, which may equal end; an inverted range would become a
    // huge size_t below.
    if (from >= end)
        return nullptr;
    return static_cast<const char*>(std::memchr(from, c, size_t(end - from)));
}

bool StartsWith(const char* p, const char* end, const char* what, size_t n)
{
    return end - p >= qsizetype(n) && std::memcmp(p, what, n) == 0;
}

// Appends one code point as one to four UTF-8 bytes. U+20AC takes three: 0xE0 | 2, 0x80 | 2 and
// 0x80 | 0x2C, that is E2 82 AC.
void AppendUtf8(QByteArray& out, uint32_t cp)
{
    // Surrogates and values above U+10FFFF have no UTF-8 form, so the replacement character U+FFFD
    // goes out instead.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

// Length of the well-formed UTF-8 sequence at p (2 to 4) and its code point; 0 when the bytes
// are not one.
int Utf8Sequence(const unsigned char* p, const unsigned char* end, uint32_t& cp)
{
    // ASCII bytes, continuation bytes and the leads C0 and C1, which could only start overlong
    // forms, all give 0. For E2 82 AC cp runs 0x2, 0x82, 0x20AC. cp may already have been changed
    // when the result is 0, so a caller must not use it then.
    const unsigned char c = p[0];
    int n;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (end - p < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF. E0 80 80, for one, yields 0,
    // which is below the 0x800 that three bytes start at.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// The first "<!DOCTYPE" (without regard to case) in [begin, end); null when there is none.
const char* FindDoctype(const char* begin, const char* end)
{
    static const char tag[] = "<!doctype";
    for (const char* p = FindChar(begin, end, '<'); p; p = FindChar(p + 1, end, '<'))
        if (end - p >= 9 && SameText(p, 9, tag, 9))
            return p;
    return nullptr;
}

// --- Parsing ---------------------------------------------------------------------------------
// The children of an element while its content is read, moved into it once it closes, so that
// its lists are allocated once, at their size.
struct PendingChildren
{
    // keys[i] belongs to children[i]; both lists grow and shrink together.
    QList<QByteArray> keys;
    std::vector<std::unique_ptr<tFastXMLTree>> children;
};

// Shared by the whole recursion of one parse. The pending list is sized once and never grows, so a
// reference to one depth's entry stays good while deeper elements are read.
struct ParseState
{
    const char* end;
    bool encodeCData;
    const tXMLParser::ElementReadFn* elementRead = nullptr;
    QList<QByteArray> path;  // the keys to the element being read, while elementRead is set
    // One per depth, reused by every element at that depth.
    std::vector<PendingChildren> pending = std::vector<PendingChildren>(tXMLParser::MaxDepth + 1);
};

// Skips one element that lies below the depth limit, counting opening and closing tags without
// recursion; returns the position after its closing tag (or the end).
const char* SkipElement(const char* p, const char* end)
{
    // The opening tag has already been read, so the count starts at 1. For "<b/></a>" the
    // self-closing tag leaves it at 1 and "</a>" brings it to 0; names are not compared.
    int depth = 1;
    while (depth > 0) {
        const char* lt = FindChar(p, end, '<');
        if (!lt)
            return end;
        const char* q = lt + 1;
        if (StartsWith(q, end, "!--", 3)) {
            const char* c = Find(q + 3, end, "-->", 3);
            // A comment that never closes uses up just its "<", the same rule as in ParseElements,
            // so both find the same tags in such text.
            p = c ? c + 3 : q;
            continue;
        }
        if (StartsWith(q, end, "![CDATA[", 8)) {
            const char* c = Find(q + 8, end, "]]>", 3);
            p = c ? c + 3 : q;
            continue;
        }
        const char* gt = FindChar(q, end, '>');
        if (!gt)
            return end;
        if (*q == '/')
            --depth;
        else if (*q != '?' && *q != '!' && gt[-1] != '/')
            ++depth;
        p = gt + 1;
    }
    return p;
}

// How many children of each name (without regard to case) an element has had so far. The names
// point into the document, which outlives the parse; an element rarely has more than a handful.
class ChildCounts
{
public:
    // Returns the count before the increment.
    int32_t Increment(const char* name, qsizetype length)
    {
        // Returns the number for the key: the first "item" gets 0 and stores a count of 1, the
        // third gets 2. Names are compared without case, so "Item" and "item" share one count.
        for (Entry& e : entries_)
            if (SameText(e.name, e.length, name, length))
                return e.count++;
        entries_.append(Entry{name, length, 1});
        return 0;
    }

private:
    struct Entry
    {
        const char* name;
        qsizetype length;
        int32_t count;
    };
    // Up to 16 different names fit in the object itself, so the usual element needs no heap
    // allocation for its counts.
    QVarLengthArray<Entry, 16> entries_;
};

// Declared ahead because ParseElements calls it for each nested element while it calls
// ParseElements itself.
const char* ParseContent(tFastXMLTree* node, const char* p, ParseState& st, int depth);

// Reads the content of one element from p into node's text and pending; returns the position
// after its closing tag, or the end of the text.
const char* ParseElements(tFastXMLTree* node, PendingChildren& pending, const char* p, ParseState& st, int depth)
{
    const char* end = st.end;
    ChildCounts counts;
    for (;;) {
        const char* lt = FindChar(p, end, '<');
        // Text is added when the "<" behind it is found, so text that no further "<" follows is
        // not kept.
        if (!lt)
            return end;
        // Each run of text is trimmed by itself and the runs are joined: "a <b/> c" leaves the
        // text "ac".
        node->Text.append(TrimmedRange(p, lt));
        const char* q = lt + 1;
        // Blanks behind the "<" are passed over, so "< b>" opens the same element as "<b>".
        while (q < end && IsTrimmed(*q))
            ++q;
        if (StartsWith(q, end, "![CDATA[", 8)) {
            const char* c = Find(q + 8, end, "]]>", 3);
            if (c) {
                const QByteArray content = TrimmedRange(q + 8, c);
                if (st.encodeCData)
                    node->Text = EncodeXmlEntities(node->Text + content);
                else
                    node->Text.append(content);
                p = c + 3;
            } else {
                p = q;  // only the "<" is used up; the rest reads as text
            }
            continue;
        }
        if (StartsWith(q, end, "!--", 3)) {
            const char* c = Find(q + 3, end, "-->", 3);
            // Comments leave nothing in the tree. If "-->" is missing, only the "<" is used up and
            // the remainder is read as text and tags.
            p = c ? c + 3 : q;
            continue;
        }
        if (q < end && *q == '?') {
            const char* c = Find(q + 1, end, "?>", 2);
            p = c ? c + 2 : q;
            continue;
        }
        const char* gt = FindChar(q, end, '>');
        // A tag without a ">" is taken to run to the end of the text, which also ends the parse
        // after it.
        const char* tagEnd = gt ? gt : end;
        const char* after = gt ? gt + 1 : end;
        if (q < tagEnd && *q == '/')
            return after;  // closes the current element, whatever its name
        const char* nameBegin = q;
        const char* nameStop = tagEnd;
        bool selfClosing = false;
        // Takes the "/" and the blanks before it off the tag, so that "<b />" gives the name "b"
        // and an unquoted last attribute value does not end in "/".
        if (nameStop > nameBegin && nameStop[-1] == '/') {
            selfClosing = true;
            --nameStop;
            while (nameStop > nameBegin && IsTrimmed(nameStop[-1]))
                --nameStop;
        }
        const char* blank = FindChar(nameBegin, nameStop, ' ');
        const qsizetype nameLength = (blank ? blank : nameStop) - nameBegin;
        // The key 'name{n}' is built in one allocation: this runs once per element.
        char number[16];
        // The number is taken before the elementRead callback decides, so a dropped element still
        // uses one up: with "item{0}" dropped, the next is still "item{1}". The third "item" needs
        // 4 + 1 + 2 = 7 bytes for "item{2}".
        const int digits = std::snprintf(number, sizeof number, "%d", counts.Increment(nameBegin, nameLength));
        QByteArray key(nameLength + digits + 2, Qt::Uninitialized);
        char* k = key.data();
        std::memcpy(k, nameBegin, size_t(nameLength));
        k[nameLength] = '{';
        std::memcpy(k + nameLength + 1, number, size_t(digits));
        k[nameLength + 1 + digits] = '}';
        pending.keys.append(std::move(key));
        pending.children.push_back(std::make_unique<tFastXMLTree>());
        // The element is owned through a pointer, so this address holds even when the list of
        // children grows and moves its pointers.
        tFastXMLTree* child = pending.children.back().get();
        if (blank)
            child->Attributes.ParseAttributes(blank + 1, nameStop);
        // Added before the content is read, so a callback for a nested element sees the keys of
        // all its ancestors, and taken off again once this element is done.
        if (st.elementRead)
            st.path.append(pending.keys.back());
        // An element at the depth limit keeps its key and attributes, but its content is stepped
        // over. Since ParseContent is entered only below MaxDepth, its index into pending stays in
        // range and the recursion is bounded.
        if (selfClosing) {
            p = after;
        } else if (depth + 1 >= tXMLParser::MaxDepth) {
            p = SkipElement(after, end);
        } else {
            p = ParseContent(child, after, st, depth + 1);
        }
        // Called once the element has closed, so its children and text are complete and inner
        // elements are reported before outer ones. A false result frees the element with
        // everything in it, so a reader can take what it needs from a long document without
        // holding it all.
        if (st.elementRead) {
            const bool keep = (*st.elementRead)(st.path, *child);
            st.path.removeLast();
            if (!keep) {
                // This destroys the element, so child must not be touched after it.
                pending.keys.removeLast();
                pending.children.pop_back();
            }
        }
        if (p >= end)
            return end;
    }
}

// Parses the content of one element from p; returns the position after its closing tag, or the
// end of the text. At the root a closing tag thus ends the whole parse.
const char* ParseContent(tFastXMLTree* node, const char* p, ParseState& st, int depth)
{
    PendingChildren& pending = st.pending[size_t(depth)];
    const char* after = ParseElements(node, pending, p, st, depth);
    const qsizetype count = pending.keys.size();
    if (count > 0) {
        // The number of children is known by now, so each list grows once instead of step by step.
        node->Keys.reserve(node->Keys.size() + count);
        node->Children.reserve(node->Children.size() + size_t(count));
        for (qsizetype i = 0; i < count; ++i) {
            node->Keys.append(std::move(pending.keys[i]));
            node->Children.push_back(std::move(pending.children[size_t(i)]));
        }
        // The next element at this depth uses the same entry and must find it empty, or it would
        // take over these children.
        pending.keys.clear();
        pending.children.clear();
    }
    return after;
}

// --- Writing ---------------------------------------------------------------------------------
QByteArrayView NameOfKey(const QByteArray& key)
{
    // "item{2}" gives "item"; a key without a brace is returned whole. The view points into key,
    // so it must not outlive it.
    const qsizetype brace = key.indexOf('{');
    return brace < 0 ? QByteArrayView(key) : QByteArrayView(key.constData(), brace);
}

// Leaves the tag open, so the caller can end it with " />" or ">". Attribute values go out as
// stored and are not escaped here: SetValueBytes encodes them beforehand when translation is on.
void AppendOpenTag(QByteArray& out, QByteArrayView name, const tParamList& attrs)
{
    out.append('<');
    out.append(name);
    for (int i = 0; i < attrs.Count(); ++i) {
        out.append(' ');
        out.append(attrs.Names[i]);
        out.append("=\"");
        out.append(attrs.Values[i]);
        out.append('"');
    }
}

void WriteFlat(QByteArray& out, const tFastXMLTree& node)
{
    // An element keeps a single text, so all of it goes before the children: "<x>a<b/>c</x>" is
    // written back as "<x>ac<b /></x>".
    out.append(node.Text);
    for (size_t i = 0; i < node.Children.size(); ++i) {
        const tFastXMLTree& child = *node.Children[i];
        const QByteArrayView name = NameOfKey(node.Keys[qsizetype(i)]);
        AppendOpenTag(out, name, child.Attributes);
        if (child.Children.empty() && child.Text.isEmpty()) {
            out.append(" />");
        } else {
            out.append('>');
            WriteFlat(out, child);
            out.append("</");
            out.append(name);
            out.append('>');
        }
    }
}

// Writes the children of node at three blanks per level, not the text of node itself: SaveToString
// writes that for the root and the loop below for every other element.
void WriteIndented(QByteArray& out, const tFastXMLTree& node, int level)
{
    const QByteArray indent(level * 3, ' ');
    for (size_t i = 0; i < node.Children.size(); ++i) {
        const tFastXMLTree& child = *node.Children[i];
        const QByteArrayView name = NameOfKey(node.Keys[qsizetype(i)]);
        out.append(indent);
        AppendOpenTag(out, name, child.Attributes);
        if (!child.Children.empty()) {
            out.append(">\n");
            if (!child.Text.isEmpty()) {
                out.append(indent);
                out.append("   ");
                out.append(child.Text);
                out.append('\n');
            }
            WriteIndented(out, child, level + 1);
            out.append(indent);
        } else if (child.Text.isEmpty()) {
            // The tag closed itself, so the closing tag at the end of the loop is left out.
            out.append(" />\n");
            continue;
        } else {
            out.append('>');
            out.append(child.Text);
        }
        out.append("</");
        out.append(name);
        out.append(">\n");
    }
}

}  // namespace

// --- tParamList ------------------------------------------------------------------------------
int tParamList::IndexOf(const QByteArray& name) const
{
    // Compared without case; the first match counts. Names[i] and Values[i] belong together.
    for (qsizetype i = 0; i < Names.size(); ++i)
        if (SameText(Names[i], name))
            return int(i);
    return -1;
}

QByteArray tParamList::Get(const QByteArray& name) const
{
    const int i = IndexOf(name);
    // A missing attribute and one with an empty value both read as empty; IndexOf tells them
    // apart.
    return i < 0 ? QByteArray() : Values[i];
}

void tParamList::Set(const QByteArray& name, const QByteArray& value)
{
    const int i = IndexOf(name);
    // An existing name keeps its first spelling: setting "ID" where "id" stands changes the value
    // and leaves "id".
    if (i >= 0) {
        Values[i] = value;
    } else {
        Names.append(name);
        Values.append(value);
    }
}

void tParamList::Clear()
{
    Names.clear();
    Values.clear();
}

void tParamList::ParseAttributes(const QByteArray& text)
{
    ParseAttributes(text.constData(), text.constData() + text.size());
}

// Replaces the whole list by the attributes read from [p, end). From id=5 name="A b" it takes id
// with 5, up to the blank, and name with A b, up to the closing quote. When a name occurs twice
// the last value wins, because Set overwrites. Entities in values stay as they are.
void tParamList::ParseAttributes(const char* p, const char* end)
{
    Clear();
    // The text is trimmed first, so a value that runs to the end stops before trailing blanks.
    while (end > p && IsTrimmed(end[-1]))
        --end;
    for (;;) {
        while (p < end && IsTrimmed(*p))
            ++p;
        // Everything up to the next "=" is the name; what is left without a "=" is ignored.
        const char* eq = FindChar(p, end, '=');
        if (!eq)
            return;
        const char* nameBegin = p;
        const char* nameEnd = eq;
        while (nameEnd > nameBegin && IsTrimmed(nameEnd[-1]))
            --nameEnd;
        const char* v = eq + 1;
        while (v < end && IsTrimmed(*v))
            ++v;
        const char* valueBegin;
        const char* valueEnd;
        // Either quote mark opens a value, and only the same one closes it, so the other may stand
        // inside. Without a closing mark the value runs to the end.
        if (v < end && (*v == '"' || *v == '\'')) {
            valueBegin = v + 1;
            const char* close = FindChar(valueBegin, end, *v);
            valueEnd = close ? close : end;
            p = close ? close + 1 : end;
        } else {
            valueBegin = v;
            const char* blank = FindChar(v, end, ' ');
            valueEnd = blank ? blank : end;
            p = valueEnd;
        }
        Set(QByteArray(nameBegin, nameEnd - nameBegin), QByteArray(valueBegin, valueEnd - valueBegin));
    }
}

// --- tIntParamList ---------------------------------------------------------------------------
int32_t tIntParamList::Get(const QByteArray& name) const
{
    // An unknown name reads as 0, the same as one whose value is 0.
    for (qsizetype i = 0; i < Names.size(); ++i)
        if (SameText(Names[i], name))
            return Values[size_t(i)];
    return 0;
}

void tIntParamList::Set(const QByteArray& name, int32_t value)
{
    for (qsizetype i = 0; i < Names.size(); ++i)
        if (SameText(Names[i], name)) {
            Values[size_t(i)] = value;
            return;
        }
    Names.append(name);
    Values.push_back(value);
}

int32_t tIntParamList::Increment(const QByteArray& name)
{
    return Increment(name.constData(), name.size());
}

int32_t tIntParamList::Increment(const char* name, qsizetype length)
{
    // Returns the value before the increment: a new name is stored with 1 and returns 0, the next
    // call returns 1.
    for (qsizetype i = 0; i < Names.size(); ++i)
        if (SameText(Names[i].constData(), Names[i].size(), name, length))
            return Values[size_t(i)]++;
    Names.append(QByteArray(name, length));
    Values.push_back(1);
    return 0;
}

void tIntParamList::Clear()
{
    Names.clear();
    Values.clear();
}

// --- tFastXMLTree ----------------------------------------------------------------------------
// The first occurrence of each key of Keys[0, covered), without regard to case: an open-addressing
// table of key indexes with their folded hashes, so that neither building it nor a look-up copies
// a key.
struct tFastXMLTree::KeyIndex
{
    struct Slot
    {
        uint32_t hash = 0;
        int32_t index = -1;  // -1: empty
    };
    // Its size is 64 or a doubling of it. The mask in Add, Find and Grow relies on a power of two.
    std::vector<Slot> table;
    qsizetype used = 0;
    // How many entries of Keys have been gone through, repeated keys included, so it can be larger
    // than used.
    qsizetype covered = 0;

    void Add(const QList<QByteArray>& keys, qsizetype at)
    {
        // Keeps the table at most half full: with 64 slots the 33rd distinct key makes it 128.
        // That leaves empty slots, which is what ends the probing loops.
        if ((used + 1) * 2 > qsizetype(table.size()))
            Grow();
        const QByteArray& key = keys[at];
        const uint32_t hash = FoldedHash(key.constData(), key.size());
        const size_t mask = table.size() - 1;
        for (size_t s = hash & mask;; s = (s + 1) & mask) {
            Slot& slot = table[s];
            if (slot.index < 0) {
                slot = Slot{hash, int32_t(at)};
                ++used;
                return;
            }
            // Comparing the stored hash first spares most key comparisons. A slot holds a position
            // in Keys, not the key itself, so the index is right only while the keys it covers
            // stay in place.
            if (slot.hash == hash && SameText(keys[slot.index], key))
                return;  // the first occurrence stays
        }
    }

    int Find(const QList<QByteArray>& keys, const char* key, qsizetype length) const
    {
        // Needs at least one earlier Add: with an empty table the mask would be all ones and the
        // first probe out of range. IndexOfKey sees to that by coming here with 16 keys or more.
        const uint32_t hash = FoldedHash(key, length);
        const size_t mask = table.size() - 1;
        for (size_t s = hash & mask;; s = (s + 1) & mask) {
            const Slot& slot = table[s];
            if (slot.index < 0)
                return -1;
            if (slot.hash == hash) {
                const QByteArray& k = keys[slot.index];
                if (SameText(k.constData(), k.size(), key, length))
                    return slot.index;
            }
        }
    }

private:
    void Grow()
    {
        std::vector<Slot> old = std::move(table);
        table.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        const size_t mask = table.size() - 1;
        // Entries are placed by their stored hashes. They are all distinct already, so no key
        // needs to be compared.
        for (const Slot& o : old) {
            if (o.index < 0)
                continue;
            size_t s = o.hash & mask;
            while (table[s].index >= 0)
                s = (s + 1) & mask;
            table[s] = o;
        }
    }
};

// Defined here, like the destructor, because keyIndex_ owns a KeyIndex and that type is complete
// only from this point on.
tFastXMLTree::tFastXMLTree() = default;

tFastXMLTree::~tFastXMLTree()
{
    // Children are freed from the deepest level up without recursion, so a deep tree cannot
    // exhaust the stack while it is destroyed.
    std::vector<std::unique_ptr<tFastXMLTree>> pending;
    auto release = [&pending](std::vector<std::unique_ptr<tFastXMLTree>>& children) {
        for (auto& c : children)
            if (!c->Children.empty())
                pending.push_back(std::move(c));
        children.clear();  // leaves go at once
    };
    release(Children);
    while (!pending.empty()) {
        // By the time n is destroyed, at the end of this round, release has emptied its children,
        // so its own destructor finds nothing to go down into.
        std::unique_ptr<tFastXMLTree> n = std::move(pending.back());
        pending.pop_back();
        release(n->Children);
    }
}

int tFastXMLTree::IndexOfKey(const QByteArray& key) const
{
    return IndexOfKey(key.constData(), key.size());
}

// Finds the first child with this key, without regard to case, or -1. Below 16 children it scans;
// from 16 on it uses the index, which this const method may create or extend, so two threads must
// not look up in the same tree at once.
int tFastXMLTree::IndexOfKey(const char* key, qsizetype length) const
{
    const qsizetype n = Keys.size();
    if (n < kIndexedChildren) {
        for (qsizetype i = 0; i < n; ++i)
            if (SameText(Keys[i].constData(), Keys[i].size(), key, length))
                return int(i);
        return -1;
    }
    // A feed holds thousands of items in one element, and every field of every item is found
    // through it: a scan of the siblings per look-up would make reading a feed quadratic.
    if (!keyIndex_ || keyIndex_->covered > n)
        keyIndex_ = std::make_unique<KeyIndex>();
    KeyIndex& index = *keyIndex_;
    // Keys added since the last look-up are indexed now, so appending needs no notice to the
    // index. A shorter list causes a rebuild above; a key replaced in place would go unseen.
    for (; index.covered < n; ++index.covered)
        index.Add(Keys, index.covered);
    return index.Find(Keys, key, length);
}

// Does not check whether the key exists already. The tree owns the new element, and the pointer
// stays good when more children are added, since only the owning pointers move.
tFastXMLTree* tFastXMLTree::AddChild(const QByteArray& key)
{
    Keys.append(key);
    Children.push_back(std::make_unique<tFastXMLTree>());
    return Children.back().get();
}

// --- tXMLParser ------------------------------------------------------------------------------
tXMLParser::tXMLParser(bool translateEntities, bool requireDeclaration)
    : TranslateEntities(translateEntities), RequireDeclaration(requireDeclaration)
{
    // Gives the parser an empty root, so look-ups and saving work before anything has been loaded.
    Reset();
}

tXMLParser::~tXMLParser() = default;

void tXMLParser::Reset()
{
    // Frees the old tree, so every element pointer handed out before is dead after this. The
    // cached path, node and steps below point into that tree and must be cleared along with it.
    root_ = std::make_unique<tFastXMLTree>();
    version_ = "1.0";
    encoding_ = "ISO-8859-1";
    docName_ = "xml";
    cachedPath_.clear();
    cachedNode_ = nullptr;
    cachedSteps_.clear();
}

// Empties the parser first, so a false result leaves an empty tree. False comes from the
// declaration alone: badly nested or unclosed elements are read as far as they go and still give
// true.
bool tXMLParser::LoadFromString(const QByteArray& source)
{
    Reset();
    lastError_.clear();
    QByteArray text = source;
    // A declaration that opens the text is stepped over rather than cut out, so that a large
    // document is not copied to read it.
    qsizetype from = 0;
    const qsizetype decl = text.indexOf("<?");
    // A declaration counts only when its "<?" begins within the first 99 bytes. Without one the
    // text is taken as UTF-8, not as the ISO-8859-1 that Reset sets.
    if (decl < 0 || decl >= 99) {
        if (RequireDeclaration) {
            lastError_ = QStringLiteral("no XML declaration at the start");
            return false;
        }
        version_ = "1.0";
        encoding_ = "UTF-8";
    } else {
        // The blank is part of the test: "<?xml version" passes in any case, while
        // "<?xml-stylesheet" yields "XML-" and is refused.
        if (text.mid(decl + 2, 4).toUpper() != "XML ") {
            lastError_ = QStringLiteral("the processing instruction at byte %1 is not an XML declaration").arg(decl);
            return false;
        }
        const qsizetype close = text.indexOf("?>", decl + 2);
        if (close < 0) {
            version_.clear();
            encoding_.clear();
            text.remove(decl, 3);
        } else {
            QByteArray body = Trimmed(text.mid(decl + 2, close - decl - 2));
            // Parts the word "xml" from its attributes, which are read like those of an element.
            // One that is missing leaves version_ or encoding_ empty.
            const qsizetype blank = body.indexOf(' ');
            tParamList attrs;
            attrs.ParseAttributes(blank < 0 ? QByteArray() : body.mid(blank + 1));
            version_ = attrs.Get("version");
            encoding_ = attrs.Get("encoding");
            if (decl == 0)
                from = close + 2;
            else
                text.remove(decl, close + 2 - decl);
        }
    }
    // SkipDoctype cuts inside the array, which costs a copy anyway, so the declaration is cut off
    // with it. When no DOCTYPE is found, from stays above 0 and the large text is left uncopied.
    if (from > 0 && FindDoctype(text.constData() + from, text.constData() + text.size())) {
        text.remove(0, from);
        from = 0;
    }
    if (from == 0)
        SkipDoctype(text);
    // From here to the end of the parse text must not change: begin, end and the names held by
    // ChildCounts all point into its buffer.
    const char* begin = text.constData() + from;
    const char* end = text.constData() + text.size();
    while (begin < end && IsTrimmed(*begin))
        ++begin;
    while (end > begin && IsTrimmed(end[-1]))
        --end;
    // A null callback pointer also spares the parser from keeping the path of keys.
    ParseState st{end, EncodeCData, ElementRead ? &ElementRead : nullptr, {}};
    ParseContent(root_.get(), begin, st, 0);
    // Parsing works on bytes and needs no code page; GetValueW and SetValueW use it later to
    // convert values.
    CodePage = int32_t(CodePageFromCharset(QString::fromUtf8(Trimmed(encoding_))));
    return true;
}

// Reads exactly count bytes from the stream's current position; fewer is an error. Such an error
// returns before LoadFromString is called, so the tree loaded earlier stays.
bool tXMLParser::LoadFromStream(QIODevice* stream, qint64 count)
{
    if (!stream || count < 0) {
        lastError_ = QStringLiteral("nothing to read");
        return false;
    }
    const QByteArray bytes = stream->read(count);
    if (bytes.size() != count) {
        lastError_ = QStringLiteral("only %1 of %2 bytes could be read").arg(qMax<qsizetype>(0, bytes.size())).arg(count);
        // "Unknown error" is the text Qt gives when the device has set no error of its own, so it
        // would add nothing to the message.
        if (!stream->errorString().isEmpty() && stream->errorString() != QLatin1String("Unknown error"))
            lastError_ += QStringLiteral(": ") + stream->errorString();
        return false;
    }
    return LoadFromString(bytes);
}

// When the file cannot be read, the tree loaded earlier stays, because LoadFromString has not been
// reached.
bool tXMLParser::LoadFromFile(const QString& fileName)
{
    // A regular file only, read no further than its size: a pipe put in a cache's place must not
    // hold the reader (the player's feed cache reads the helper's files).
    QByteArray bytes;
    QString why;
    if (!platform::ReadRegularFile(fileName, std::numeric_limits<qint64>::max(), bytes, &why)) {
        lastError_ = QStringLiteral("the file cannot be opened: ") + why;
        return false;
    }
    return LoadFromString(bytes);
}

// Builds the document from the tree and from version_ and encoding_. Values go out as the bytes
// held, with no conversion to the encoding named. Comments, the DOCTYPE and other processing
// instructions were not kept by the parse and so do not return.
QByteArray tXMLParser::SaveToString() const
{
    QByteArray out;
    out.append("<?xml version=\"");
    out.append(version_);
    out.append('"');
    if (!encoding_.isEmpty()) {
        out.append(" encoding=\"");
        out.append(encoding_);
        out.append('"');
    }
    out.append("?>");
    if (IndentOutput) {
        // WriteIndented leaves out the text of the node it is given, so the root's own text is
        // written here.
        out.append('\n');
        out.append(root_->Text);
        WriteIndented(out, *root_, 0);
    } else {
        WriteFlat(out, *root_);
    }
    return out;
}

bool tXMLParser::SaveToStream(QIODevice* stream) const
{
    const QByteArray text = SaveToString();
    if (!text.isEmpty() && stream)
        stream->write(text);
    return true;
}

bool tXMLParser::SaveToFile(const QString& fileName) const
{
    // Whole or not at all: a document cut short by a full disk would load as another document.
    return platform::SaveFile(fileName, SaveToString());
}

void tXMLParser::SetEncoding(const QString& name)
{
    // Changes the name and the code page together but converts nothing: values already in the tree
    // keep their bytes and are read by the new code page from now on.
    encoding_ = name.trimmed().toUtf8();
    CodePage = int32_t(CodePageFromCharset(QString::fromUtf8(encoding_)));
}

tFastXMLTree* tXMLParser::FindNode(QString& path, bool create)
{
    // path works in both directions, as in the byte version: the attribute name replaces it.
    QByteArray bytes = path.toUtf8();
    tFastXMLTree* node = FindNode(bytes, create);
    path = QString::fromUtf8(bytes);
    return node;
}

// Splits a path into element and attribute and gives the attribute back in path. "a.b{1}[id]"
// returns the element at "a.b{1}" and leaves "id"; without a bracket path comes back empty, which
// tells callers to use the element's text. This happens even when no element is found.
tFastXMLTree* tXMLParser::FindNode(QByteArray& path, bool create)
{
    const char* begin = path.constData();
    const char* end = begin + path.size();
    while (begin < end && IsTrimmed(*begin))
        ++begin;
    while (end > begin && IsTrimmed(end[-1]))
        --end;
    const char* bracket = FindChar(begin, end, '[');
    QByteArray attribute;
    if (bracket) {
        const char* close = FindChar(bracket + 1, end, ']');
        attribute = QByteArray(bracket + 1, (close ? close : end) - bracket - 1);
    }
    tFastXMLTree* node = ResolveElement(begin, (bracket ? bracket : end) - begin, create);
    // Must come after ResolveElement: begin and bracket point into the buffer that this assignment
    // replaces.
    path = attribute;
    return node;
}

// Walks from the root, one key for each part between dots: "a.b{1}" looks for "a{0}" and then
// "b{1}". An empty path is the root. With create set, a missing element is added under the very
// key asked for, even when lower numbers do not exist. Cached pointers hold because elements are
// added but not removed between calls to Reset.
tFastXMLTree* tXMLParser::ResolveElement(const char* s, qsizetype n, bool create)
{
    if (cachedNode_ && SameBytes(cachedPath_, s, n))
        return cachedNode_;
    // Go on from the deepest element that the part this path shares with the last one decides.
    const qsizetype shared = std::min(n, cachedPath_.size());
    qsizetype common = 0;
    while (common < shared && s[common] == cachedPath_[common])
        ++common;
    // Drops the steps that the new path no longer decides in the same way. After
    // "feed.item{1}.title", the path "feed.item{1}.link" shares 13 bytes; the steps for feed (5)
    // and item{1} (12) stay, and the walk goes on at byte 12 with "link{0}".
    while (!cachedSteps_.empty() && cachedSteps_.back().determined > common)
        cachedSteps_.pop_back();
    // The path is kept in the same buffer each time (it is never shared, so it never reallocates
    // once large enough).
    cachedPath_.resize(n);
    if (n > 0)
        std::memcpy(cachedPath_.data(), s, size_t(n));
    // cachedPath_ already holds the new path, so a failed walk must not leave the old element
    // beside it. With null here the same path is looked up again next time and finds an element
    // added since.
    cachedNode_ = nullptr;
    tFastXMLTree* node = cachedSteps_.empty() ? root_.get() : cachedSteps_.back().node;
    qsizetype i = cachedSteps_.empty() ? 0 : cachedSteps_.back().next;
    QVarLengthArray<char, 64> key;
    while (i < n) {
        if (s[i] == '.')
            ++i;
        qsizetype j = i;
        while (j < n && s[j] != '.' && s[j] != '{')
            ++j;
        // determined: how many bytes of the path decided this element, the byte that ended its
        // name included; n + 1 when the end of the path did.
        qsizetype next, determined;
        if (j < n && s[j] == '{') {
            // An index with no "}" takes the rest of the path as key and is not remembered as a
            // step, because a longer path could still change it.
            qsizetype k = j;
            while (k < n && s[k] != '}')
                ++k;
            next = k < n ? k + 1 : n;
            determined = k < n ? k + 1 : n + 1;
            key.clear();
            key.append(s + i, next - i);
        } else {
            next = j;
            determined = j + 1;
            key.clear();
            key.append(s + i, j - i);
            // A name without a number means the first child of that name.
            key.append("{0}", 3);
        }
        const int at = node->IndexOfKey(key.constData(), key.size());
        if (at >= 0) {
            node = node->Children[size_t(at)].get();
        } else if (create) {
            node = node->AddChild(QByteArray(key.constData(), key.size()));
        } else {
            return nullptr;
        }
        // An element decided by the end of the path is not kept as a step: after "a.it" the path
        // "a.item" shares every byte but means another element.
        if (determined <= n)
            cachedSteps_.push_back(PathStep{determined, next, node});
        i = next;
    }
    cachedNode_ = node;
    return node;
}

bool tXMLParser::NodeExists(const QString& path)
{
    // Tells about the element alone: for "a[id]" the answer is true when "a" exists, with or
    // without that attribute.
    QByteArray p = path.toUtf8();
    return FindNode(p, false) != nullptr;
}

QByteArray tXMLParser::GetValueBytes(const QString& path)
{
    QByteArray attr = path.toUtf8();
    const tFastXMLTree* node = FindNode(attr, false);
    if (!node)
        return QByteArray();
    // The tree holds the text as written in the document, so entities are decoded anew at each
    // read.
    const QByteArray raw = attr.isEmpty() ? node->Text : node->Attributes.Get(attr);
    return TranslateEntities ? DecodeXmlEntities(raw) : raw;
}

QString tXMLParser::GetValue(const QString& path)
{
    return QString::fromUtf8(GetValueBytes(path));
}

void tXMLParser::SetValueBytes(const QString& path, const QByteArray& value)
{
    const QByteArray stored = TranslateEntities ? EncodeXmlEntities(value) : value;
    QByteArray attr = path.toUtf8();
    // With create set FindNode adds whatever is missing on the way, so node is not null here.
    tFastXMLTree* node = FindNode(attr, true);
    if (attr.isEmpty())
        node->Text = stored;
    else
        node->Attributes.Set(attr, stored);
}

void tXMLParser::SetValue(const QString& path, const QString& value)
{
    SetValueBytes(path, value.toUtf8());
}

QString tXMLParser::GetValueW(const QString& path)
{
    QByteArray attr = path.toUtf8();
    const tFastXMLTree* node = FindNode(attr, false);
    if (!node)
        return QString();
    const QByteArray raw = attr.isEmpty() ? node->Text : node->Attributes.Get(attr);
    // Conversion comes before decoding, because a numeric reference names a Unicode character that
    // the code page may not have. Without a code page the bytes are read as UTF-8.
    const QString wide = CodePage > 0 ? CodePageToWide(uint32_t(CodePage), raw) : QString::fromUtf8(raw);
    return TranslateEntities ? DecodeXmlEntitiesW(wide) : wide;
}

void tXMLParser::SetValueW(const QString& path, const QString& value)
{
    if (CodePage > 0) {
        const QString encoded = TranslateEntities ? EncodeXmlEntitiesW(value) : value;
        const bool translate = TranslateEntities;
        // The value is encoded already; with translation on, SetValueBytes would encode it again
        // and turn "&lt;" into "&amp;lt;". The setting is put back right after the call.
        TranslateEntities = false;
        SetValueBytes(path, WideToCodePage(uint32_t(CodePage), encoded));
        TranslateEntities = translate;
    } else {
        SetValueBytes(path, value.toUtf8());
    }
}

// --- Free helpers ----------------------------------------------------------------------------
QByteArray EncodeXmlEntities(const QByteArray& text)
{
    // The result is pure ASCII: besides the five markup characters, control bytes and everything
    // above 127 become decimal references, so a line feed turns into "&#10;" and the bytes C3 A9
    // into "&#233;".
    QByteArray out;
    out.reserve(text.size() + text.size() / 8);
    const auto* p = reinterpret_cast<const unsigned char*>(text.constData());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        switch (c) {
        case '<': out.append("&lt;"); ++p; continue;
        case '>': out.append("&gt;"); ++p; continue;
        case '\'': out.append("&apos;"); ++p; continue;
        case '"': out.append("&quot;"); ++p; continue;
        case '&': out.append("&amp;"); ++p; continue;
        default: break;
        }
        if (c < 32 || c > 127) {
            uint32_t cp = c;
            int n = c > 127 ? Utf8Sequence(p, end, cp) : 0;
            if (n == 0) {
                // The byte starts no well-formed sequence, so it stands for the character of the
                // same number: a lone E9 also gives "&#233;". cp is set again because Utf8Sequence
                // may have changed it.
                cp = c;
                n = 1;
            }
            // A reference holds at most five digits, so characters beyond U+FFFF go as a
            // surrogate pair, which the decoders join again.
            if (cp > 0xFFFF) {
                // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give 55357 and its
                // lower ten, 0x200, give 56832, so the text is "&#55357;&#56832;".
                out.append("&#");
                out.append(QByteArray::number(0xD800 + ((cp - 0x10000) >> 10)));
                out.append(";&#");
                cp = 0xDC00 + ((cp - 0x10000) & 0x3FF);
            } else {
                out.append("&#");
            }
            out.append(QByteArray::number(cp));
            out.append(';');
            p += n;
        } else {
            out.append(char(c));
            ++p;
        }
    }
    return out;
}

QString EncodeXmlEntitiesW(const QString& text)
{
    // Replaces just the five markup characters. Others stay as they are, unlike in the byte
    // version, and are left to the later code page conversion.
    QString out;
    out.reserve(text.size() + text.size() / 8);
    const QChar* s = text.constData();
    const qsizetype n = text.size();
    qsizetype run = 0;  // start of the characters not yet copied
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t* entity = nullptr;
        switch (s[i].unicode()) {
        case '<': entity = u"&lt;"; break;
        case '>': entity = u"&gt;"; break;
        case '\'': entity = u"&apos;"; break;
        case '"': entity = u"&quot;"; break;
        case '&': entity = u"&amp;"; break;
        default: continue;
        }
        out.append(s + run, i - run);
        out.append(entity);
        run = i + 1;
    }
    // Each replacement sets run to 1 or more, so 0 means there was none and the text can be
    // returned shared.
    if (run == 0)
        return text;
    out.append(s + run, n - run);
    return out;
}

QString XmlCharactersOnly(const QString& text)
{
    // The character ranges of XML 1.0. What lies outside is dropped without a substitute, so "a",
    // U+000B, "b" becomes "ab".
    const auto allowed = [](char32_t c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
               || (c >= 0x10000 && c <= 0x10FFFF);
    };
    const QChar* s = text.constData();
    const qsizetype n = text.size();
    QString out;
    qsizetype run = 0;  // start of the characters not yet copied
    bool dropped = false;
    for (qsizetype i = 0; i < n;) {
        char32_t c = s[i].unicode();
        qsizetype width = 1;
        if (s[i].isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s[i], s[i + 1]);
            width = 2;
        }
        // An unpaired surrogate falls in the gap between the ranges allowed.
        if (!allowed(c)) {
            if (!dropped)
                out.reserve(n);
            out.append(s + run, i - run);
            run = i + width;
            dropped = true;
        }
        i += width;
    }
    if (!dropped)
        return text;
    out.append(s + run, n - run);
    return out;
}

namespace {

// Reads the number of a numeric reference; false when it cannot be read.
template <typename Ch>
bool ReadReferenceNumber(const Ch* p, qsizetype n, uint32_t& value)
{
    // Only a lower-case "x" marks a hexadecimal number; with "X" the digit test below fails and
    // the reference stays as text.
    if (n > 0 && p[0] == 'x') {
        QByteArray digits;
        // Units of 128 and above become "?" before narrowing; otherwise U+0141 would shrink to
        // 0x41 and pass for the digit "A".
        for (qsizetype i = 1; i < n; ++i)
            digits.append(char(p[i] < 128 ? p[i] : '?'));
        value = uint32_t(HexTextToInt(digits));
        return true;
    }
    if (n == 0)
        return false;
    // Cannot overflow: the callers let at most five characters through, so 99999 is the largest
    // value.
    uint32_t v = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + uint32_t(p[i] - '0');
    }
    value = v;
    return true;
}

// The two overloads let the templates below treat bytes and UTF-16 units alike, as unsigned
// numbers.
inline unsigned Unit(char c) { return static_cast<unsigned char>(c); }
inline unsigned Unit(QChar c) { return c.unicode(); }

// Whether what (lower case, starting with "&") occurs in text at i, without regard to case.
template <typename Str>
bool MatchesNoCase(const Str& text, qsizetype i, const char* what, qsizetype n)
{
    if (Unit(text[i]) != '&' || text.size() - i < n)
        return false;
    for (qsizetype k = 1; k < n; ++k) {
        // The range test comes before the narrowing to char, so a wide unit whose low byte happens
        // to be a letter does not match.
        const unsigned c = Unit(text[i + k]);
        if (c >= 128 || FoldAscii(char(c)) != what[k])
            return false;
    }
    return true;
}

// Replaces each occurrence in a single pass. The character put in is not looked at again, so a
// fresh "&" cannot join the text behind it to form another match within the same call.
template <typename Str>
Str ReplaceNoCase(const Str& text, const char* what, char with)
{
    const qsizetype n = qsizetype(std::strlen(what));
    qsizetype i = text.indexOf('&');
    while (i >= 0 && !MatchesNoCase(text, i, what, n))
        i = text.indexOf('&', i + 1);
    if (i < 0)
        return text;  // nothing to replace: the text is shared, not copied
    Str out;
    out.reserve(text.size());
    qsizetype run = 0;  // start of the text not yet copied
    while (i >= 0) {
        if (MatchesNoCase(text, i, what, n)) {
            out.append(text.constData() + run, i - run);
            out.append(with);
            run = i + n;
            i = text.indexOf('&', run);
        } else {
            i = text.indexOf('&', i + 1);
        }
    }
    out.append(text.constData() + run, text.size() - run);
    return out;
}

// Decodes numeric references first, handing each number to put, and then the five named entities,
// one pass for each.
template <typename Str, typename Ch, typename Emit>
Str DecodeEntities(const Str& text, Emit put)
{
    Str out;
    out.reserve(text.size());
    const Ch* s = reinterpret_cast<const Ch*>(text.constData());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype amp = -1;
        for (qsizetype k = i; k + 1 < n; ++k)
            if (s[k] == '&' && s[k + 1] == '#') {
                amp = k;
                break;
            }
        if (amp < 0) {
            out.append(text.mid(i));
            break;
        }
        out.append(text.mid(i, amp - i));
        qsizetype semi = -1;
        for (qsizetype k = amp + 2; k < n; ++k)
            if (s[k] == ';') {
                semi = k;
                break;
            }
        uint32_t value = 0;
        // The limit leaves room for five characters between "&#" and ";": "&#55357;" has its ";"
        // at distance 7, and a longer reference stays as text.
        if (semi >= 0 && semi - amp < 8 && ReadReferenceNumber(s + amp + 2, semi - amp - 2, value)) {
            if (value >= 0xD800 && value <= 0xDBFF) {
                // A high surrogate followed at once by a low one is one character.
                const qsizetype next = semi + 1;
                qsizetype semi2 = -1;
                for (qsizetype k = next + 2; k < n && k - next < 8; ++k)
                    if (s[k] == ';') {
                        semi2 = k;
                        break;
                    }
                uint32_t low = 0;
                if (next + 1 < n && s[next] == '&' && s[next + 1] == '#' && semi2 >= 0 &&
                    ReadReferenceNumber(s + next + 2, semi2 - next - 2, low) && low >= 0xDC00 && low <= 0xDFFF) {
                    // For 0xD83D and 0xDE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600. Moving
                    // semi makes the reading go on behind both references.
                    value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
                    semi = semi2;
                }
            }
            put(out, value);
            i = semi + 1;
        } else {
            // Copies only the "&#" and looks again right behind it, so a valid reference further
            // on is still found: "&#&#65;" gives "&#A".
            out.append(text.mid(amp, 2));
            i = amp + 2;
        }
    }
    // "&amp;" has to come last: "&amp;lt;" stands for the text "&lt;", and replacing "&amp;" any
    // earlier would let it go on to become "<".
    out = ReplaceNoCase(out, "&lt;", '<');
    out = ReplaceNoCase(out, "&gt;", '>');
    out = ReplaceNoCase(out, "&quot;", '"');
    out = ReplaceNoCase(out, "&apos;", '\'');
    return ReplaceNoCase(out, "&amp;", '&');
}

}  // namespace

QByteArray DecodeXmlEntities(const QByteArray& text)
{
    // Every entity starts with "&", so text without one is returned shared and the passes are
    // spared.
    if (!text.contains('&'))
        return text;
    return DecodeEntities<QByteArray, unsigned char>(text, [](QByteArray& out, uint32_t v) { AppendUtf8(out, v); });
}

QString DecodeXmlEntitiesW(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    return DecodeEntities<QString, char16_t>(text, [](QString& out, uint32_t v) {
        // QString holds UTF-16, so a character above U+FFFF goes in as two units.
        if (v > 0xFFFF && v <= 0x10FFFF) {
            out.append(QChar(QChar::highSurrogate(v)));
            out.append(QChar(QChar::lowSurrogate(v)));
        } else {
            out.append(QChar(char16_t(v & 0xFFFF)));
        }
    });
}

// A character that is no hexadecimal digit counts as 0 and does not end the number: "1G" gives 16.
// Beyond eight digits the upper ones are shifted out, and "FFFFFFFF" gives -1.
int32_t HexTextToInt(const QByteArray& text)
{
    static const char digits[] = "0123456789ABCDEF";
    uint32_t v = 0;
    for (char c : text) {
        const char u = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
        // A zero byte is kept from strchr, which would find the string's own terminator and return
        // the digit value 16.
        const char* at = u ? std::strchr(digits, u) : nullptr;
        v = (v << 4) + uint32_t(at ? at - digits : 0);
    }
    return int32_t(v);
}

void SkipDoctype(QByteArray& text)
{
    const qsizetype n = text.size();
    const char* begin = text.constData();
    const char* found = FindDoctype(begin, begin + n);
    if (!found)
        return;
    const qsizetype start = found - begin;
    // Counts nested angle brackets, so declarations inside the DOCTYPE do not end it: in
    // "<!DOCTYPE a [<!ELEMENT a ANY>]>" the level goes 1, 2, 1, 0. If it never closes, everything
    // to the end of the text is removed.
    int level = 1;
    qsizetype i = start + 1;
    for (; i < n && level > 0; ++i) {
        if (text[i] == '<')
            ++level;
        else if (text[i] == '>')
            --level;
    }
    text.remove(start, i - start);
}

QByteArray PercentEncode(const QByteArray& text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Letters and digits of ASCII stay; every other byte is encoded, "-", "." and "/"
        // included, so "a-b" becomes "a%2Db".
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            out.append(ch);
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
    return out;
}

QByteArray PercentDecode(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A "%" with nothing after it encodes no byte and stays as it is.
        if (text[i] == '%' && i + 1 < text.size()) {
            // In "%2Fa" the two characters behind the "%" give 0x2F; i moves on by 2 here and by 1
            // in the loop, which lands on "a". A "+" has no special meaning and stays.
            out.append(char(HexToInt64(text.mid(i + 1, 2))));
            i += 2;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

QString PercentEncode(const QString& text)
{
    // Encodes the UTF-8 bytes, so U+00E9 becomes "%C3%A9"; the result is ASCII, which Latin-1
    // reads unchanged.
    return QString::fromLatin1(PercentEncode(text.toUtf8()));
}

QString PercentDecode(const QString& text)
{
    // All bytes are decoded before UTF-8 is read, since one character may be spread over several
    // "%" groups.
    return QString::fromUtf8(PercentDecode(text.toUtf8()));
}

// Reads up to the first character that is no hexadecimal digit, unlike HexTextToInt, which carries
// on with 0. One trailing "h" or "H" is allowed: "1Fh" gives 31. With no digits the result is 0.
int64_t HexToInt64(const QByteArray& source)
{
    QByteArray text = source;
    if (text.endsWith('H') || text.endsWith('h'))
        text.chop(1);
    uint64_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            break;
        v = (v << 4) | uint64_t(d);
    }
    return int64_t(v);
}
