/*
 * Decodes the raw block of a WM_COPYDATA message into a typed request, and splits assignments that
 * arrive from outside as one text. Decoding copies the texts out of the block, so a request can
 * still be read once the message is over. A null block or an unknown kind comes back as the
 * request was constructed.
 */
#include "player/app/ControlMessages.h"

#include <QtEndian>

#include <cstring>

tCopyDataRequest DecodeCopyData(const win::COPYDATASTRUCT* block)
{
    tCopyDataRequest request;
    if (!block)
        return request;
    const auto* bytes = static_cast<const char*>(block->lpData);
    const qsizetype size = qsizetype(block->cbData);
    // A null pointer is accepted only with size 0, which stands for an empty text.
    const bool haveBytes = size == 0 || bytes;
    switch (block->dwData) {
    case kCopyDataSetVariable:
    case kCopyDataExpandText: {
        // UTF-16 texts come in whole characters.
        if (!haveBytes || size % 2 != 0) {
            request.kind = tCopyDataRequest::Kind::Malformed;
            return request;
        }
        QString text(size / 2, Qt::Uninitialized);
        if (size > 0)
            std::memcpy(text.data(), bytes, size_t(size));
        request.text = text;
        request.kind = block->dwData == kCopyDataSetVariable ? tCopyDataRequest::Kind::SetVariable
                                                             : tCopyDataRequest::Kind::ExpandText;
        return request;
    }
    case kCopyDataLogLine:
        // A code alone writes no line.
        if (size <= 2)
            return request;
        if (!bytes) {
            request.kind = tCopyDataRequest::Kind::Malformed;
            return request;
        }
        // The signed code takes the first two bytes, so a block of 5 bytes leaves 3 for the UTF-8
        // text.
        request.logCode = qFromLittleEndian<qint16>(bytes);
        request.text = QString::fromUtf8(bytes + 2, size - 2);
        request.kind = tCopyDataRequest::Kind::LogLine;
        return request;
    case 109:
        if (!haveBytes) {
            request.kind = tCopyDataRequest::Kind::Malformed;
            return request;
        }
        request.text = QString::fromUtf8(bytes, size);
        request.kind = tCopyDataRequest::Kind::SlaveJump;
        return request;
    default:
        return request;
    }
}

std::pair<QString, QString> SplitExternalAssignment(const QString& text, QChar separator)
{
    // Only the first separator splits: "$$a=b=c" gives name "a" and value "b=c". Without a
    // separator the name is empty and the whole text is the value.
    const qsizetype at = text.indexOf(separator);
    QString name = at < 0 ? QString() : text.left(at);
    const QString value = at < 0 ? text : text.mid(at + 1);
    if (name.startsWith(QLatin1String("$$")))
        name.remove(0, 2);
    return {name, value};
}

