#pragma once
// The one lenient XML reader and writer of every program: builds a tree from any text that looks
// like XML and addresses values by dotted paths ('rss.channel.item{3}.title', 'rss[version]').
// Text is kept as bytes exactly as the document holds it; the system's ANSI code page is UTF-8.
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

// Names and values in two parallel lists; names are looked up without regard to case.
class tParamList
{
public:
    QByteArray Get(const QByteArray& name) const;
    void Set(const QByteArray& name, const QByteArray& value);
    void Clear();
    void ParseAttributes(const QByteArray& text);
    void ParseAttributes(const char* begin, const char* end);
    int Count() const { return int(Names.size()); }
    int IndexOf(const QByteArray& name) const;

    QList<QByteArray> Names;
    QList<QByteArray> Values;
};

// Counts per name (absent names count 0); counts the children of one name while parsing.
class tIntParamList
{
public:
    int32_t Get(const QByteArray& name) const;
    void Set(const QByteArray& name, int32_t value);
    // Returns the count before the increment.
    int32_t Increment(const QByteArray& name);
    int32_t Increment(const char* name, qsizetype length);
    void Clear();

private:
    QList<QByteArray> Names;
    std::vector<int32_t> Values;
};

// One element. Keys and Children are parallel: Keys[i] is 'name{n}' of Children[i]. Both grow
// only through AddChild; readers may look at them directly.
class tFastXMLTree
{
public:
    tFastXMLTree();
    tFastXMLTree(const tFastXMLTree&) = delete;
    tFastXMLTree& operator=(const tFastXMLTree&) = delete;
    ~tFastXMLTree();

    // Index of the first key equal to key without regard to case; -1 when absent. Takes the same
    // time however many siblings there are.
    int IndexOfKey(const QByteArray& key) const;
    int IndexOfKey(const char* key, qsizetype length) const;
    tFastXMLTree* AddChild(const QByteArray& key);

    QList<QByteArray> Keys;
    tParamList Attributes;
    std::vector<std::unique_ptr<tFastXMLTree>> Children;
    QByteArray Text;

private:
    struct KeyIndex;
    // Made on the first look-up among many children, and brought up to date with the keys added
    // since at each later one.
    mutable std::unique_ptr<KeyIndex> keyIndex_;
};

class tXMLParser
{
public:
    // Deeper elements than this are skipped whole, so a hostile document cannot exhaust the stack.
    static constexpr int MaxDepth = 256;

    explicit tXMLParser(bool translateEntities = false, bool requireDeclaration = false);
    ~tXMLParser();
    tXMLParser(const tXMLParser&) = delete;
    tXMLParser& operator=(const tXMLParser&) = delete;

    void Reset();

    bool LoadFromString(const QByteArray& text);
    bool LoadFromString(const QString& text) { return LoadFromString(text.toUtf8()); }
    bool LoadFromStream(QIODevice* stream, qint64 count);
    // A regular file only: a pipe or a device is refused at once, never read.
    bool LoadFromFile(const QString& fileName);
    // Why the last load failed, for the log; empty after a load that succeeded.
    QString LastError() const { return lastError_; }

    QByteArray SaveToString() const;
    bool SaveToStream(QIODevice* stream) const;
    // Replaces the file whole; false (the old file kept) when it could not be written.
    bool SaveToFile(const QString& fileName) const;

    void SetEncoding(const QString& name);
    QString Version() const { return QString::fromUtf8(version_); }
    QString Encoding() const { return QString::fromUtf8(encoding_); }

    // Values in the system's ANSI code page.
    QString GetValue(const QString& path);
    void SetValue(const QString& path, const QString& value);
    // Raw bytes of a value (decoded when translating), for callers that handle bytes themselves.
    QByteArray GetValueBytes(const QString& path);
    void SetValueBytes(const QString& path, const QByteArray& value);

    // Values converted through the document's code page.
    QString GetValueW(const QString& path);
    void SetValueW(const QString& path, const QString& value);

    bool NodeExists(const QString& path);
    // Resolves the element part of path; on return path holds the attribute name (or "").
    tFastXMLTree* FindNode(QString& path, bool create);
    tFastXMLTree* FindNode(QByteArray& path, bool create);

    tFastXMLTree* Root() const { return root_.get(); }

    bool TranslateEntities = false;
    int32_t CodePage = 0;
    bool RequireDeclaration = false;
    // The script files' writer: one element per line, three blanks per level.
    bool IndentOutput = false;
    // The slide-show reader: CDATA content is entity-encoded as it is collected, so that a
    // decoding read returns it literally.
    bool EncodeCData = false;
    // Called by LoadFromString for each element once its content is read, with the keys of the
    // path to it from the document ("vorlane{0}", "script{0}", "line{7}"); answering false drops
    // it from the tree. A reader of a document too large to hold as a tree takes its elements
    // as they come, and the tree keeps only what the reader leaves in it.
    using ElementReadFn = std::function<bool(const QList<QByteArray>& path, const tFastXMLTree& element)>;
    ElementReadFn ElementRead;

private:
    // One element of the last path resolved: the node that the path's first `determined` bytes
    // lead to, and where the rest of the path goes on from it.
    struct PathStep
    {
        qsizetype determined;
        qsizetype next;
        tFastXMLTree* node;
    };
    tFastXMLTree* ResolveElement(const char* element, qsizetype length, bool create);

    std::unique_ptr<tFastXMLTree> root_;
    QByteArray version_;
    QByteArray encoding_;
    QByteArray docName_;
    QByteArray cachedPath_;
    tFastXMLTree* cachedNode_ = nullptr;
    // Nodes are never removed before a reset and a key always finds its first match, so what a
    // path's leading elements led to still holds for the next path that starts the same way
    // ("rss.channel.item{7}.title", then "rss.channel.item{7}.link").
    std::vector<PathStep> cachedSteps_;
    QString lastError_;
};

// Entity helpers. The byte forms keep characters whole: a numeric reference above 127 decodes to
// the character's UTF-8 bytes, and a UTF-8 character encodes as one reference.
QByteArray EncodeXmlEntities(const QByteArray& text);
QByteArray DecodeXmlEntities(const QByteArray& text);
QString EncodeXmlEntitiesW(const QString& text);
QString DecodeXmlEntitiesW(const QString& text);
// The text without the characters that no XML document may hold (control characters other than
// tab, line feed and carriage return, unpaired surrogates, U+FFFE and U+FFFF), for texts from
// outside that a document written for other readers takes.
QString XmlCharactersOnly(const QString& text);
int32_t HexTextToInt(const QByteArray& text);
// Removes the first "<!DOCTYPE" with its nested declarations.
void SkipDoctype(QByteArray& text);

QByteArray PercentEncode(const QByteArray& text);
QByteArray PercentDecode(const QByteArray& text);
QString PercentEncode(const QString& text);
QString PercentDecode(const QString& text);
int64_t HexToInt64(const QByteArray& text);
