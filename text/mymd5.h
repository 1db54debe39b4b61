#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>

// The MD5 message digest (RFC 1321). Names the seamless overlay's window after its slide list
// file, and gives other programs short stable names for long texts.

struct MD5Context {
    quint32 State[4];    // A, B, C, D
    quint32 Count[2];    // bits absorbed, low word first
    quint8 Buffer[64];   // the part of a block still waiting
};

void MD5Init(MD5Context& context);
void MD5Update(MD5Context& context, const void* bytes, std::size_t count);
// The 16-byte digest; the context is wiped afterwards.
QByteArray MD5Final(MD5Context& context);
// One 64-byte block through the four rounds.
void MD5Transform(quint32 state[4], const quint8 block[64]);

// The 16-byte digest of a text's bytes (UTF-8, the system's 8-bit form).
QByteArray MD5OfString(const QString& text);

// The digest of a text's bytes as 32 upper-case hexadecimal digits.
QString StringMD5Hex(const QString& text);

// The digest of a file's contents as 32 upper-case hexadecimal digits; empty when the file
// cannot be read.
QString FileMD5Hex(const QString& fileName);
