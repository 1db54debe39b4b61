// Feeds arbitrary bytes to the XML parser: loading, path reads and writes, both writers, the
// entity and percent helpers. Besides crashes and sanitizer reports it checks two promises:
// whatever is written reads back without failing, and valid UTF-8 survives entity encoding.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "text/FastXMLParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool translate = size > 0 && (data[0] & 1);

    tXMLParser xml(translate, false);
    xml.LoadFromString(input);

    // Paths taken from the input itself, split at line ends, with and without creation.
    for (const QByteArray& line : input.left(512).split('\n')) {
        const QString path = QString::fromUtf8(line.left(64));
        xml.GetValue(path);
        xml.GetValueW(path);
        xml.NodeExists(path);
    }
    xml.SetValue(QString::fromUtf8(input.left(48)), QString::fromUtf8(input.mid(48, 64)));
    xml.SetValueW(QStringLiteral("a.b{2}[c]"), QString::fromUtf8(input.left(64)));

    for (bool indent : {false, true}) {
        xml.IndentOutput = indent;
        const QByteArray out = xml.SaveToString();
        tXMLParser again(translate, true);
        if (!again.LoadFromString(out))
            std::abort();  // our own output always carries its declaration
    }

    DecodeXmlEntities(input);
    DecodeXmlEntitiesW(QString::fromUtf8(input));
    PercentDecode(input);
    HexToInt64(input.left(32));
    QByteArray doc = input;
    SkipDoctype(doc);
    tParamList attrs;
    attrs.ParseAttributes(input);

    if (QString::fromUtf8(input).toUtf8() == input && DecodeXmlEntities(EncodeXmlEntities(input)) != input)
        std::abort();
    if (PercentDecode(PercentEncode(input)) != input)
        std::abort();
    return 0;
}
