/*
 * Builds the record in one zero-filled buffer: two 32-bit numbers take bytes 0 to 7, then three
 * texts get 256 bytes each at 8, 264 and 520, which ends at 776.
 */
#include "text/ProjectRecord.h"

#include <QtEndian>

#include <cstring>

namespace {

// A length byte and up to 255 bytes of the text, never cutting a character in two.
void PutProjectRecordText(QByteArray& record, int offset, const QString& text)
{
    QByteArray bytes;
    for (const QChar* c = text.constData(), *end = c + text.size(); c < end;) {
        const int width = c->isHighSurrogate() && c + 1 < end ? 2 : 1;
        const QByteArray piece = QString(c, width).toUtf8();
        // Stops at the first character that no longer fits: 254 bytes followed by a two-byte
        // character stay 254, so the count always fits the length byte.
        if (bytes.size() + piece.size() > 255)
            break;
        bytes += piece;
        c += width;
    }
    record[offset] = char(bytes.size());
    std::memcpy(record.data() + offset + 1, bytes.constData(), size_t(bytes.size()));
}

}  // namespace

QByteArray MakeProjectRecord(qint32 projectId, const QString& mediaFolder, const QString& scriptsFolder,
                             const QString& helpersFolder)
{
    QByteArray record(kProjectRecordSize, '\0');
    qToLittleEndian<qint32>(kProjectRecordSize, record.data());
    qToLittleEndian<qint32>(projectId, record.data() + 4);
    PutProjectRecordText(record, 8, mediaFolder);
    PutProjectRecordText(record, 264, scriptsFolder);
    PutProjectRecordText(record, 520, helpersFolder);
    return record;
}
