#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>

// Charset names and Windows code pages, and conversions between UTF-16 text and the bytes of a
// code page, for documents that declare their own encoding (feeds, XML files). Code page 65001
// (UTF-8) is this system's ANSI code page: what cannot be converted otherwise falls back to it.

// The code page of a charset name as the MIME database in the registry lists it (following
// aliases); "utf-8" and a blank name give 65001, "utf-7" 65000, an unknown name 0.
uint32_t CodePageFromCharset(const QString& name);

// The bytes of text in the code page; characters the code page lacks become "?".
QByteArray WideToCodePage(uint32_t codePage, const QString& text);

// The text of bytes in the code page; bytes that form no character become U+FFFD.
QString CodePageToWide(uint32_t codePage, const QByteArray& bytes);

// Bytes that a file or a stored record holds "in the system's ANSI code page": bytes that are
// valid UTF-8 are read as UTF-8 (this system's ANSI code page); any other bytes were written on a
// Windows machine and are read in its code page, Windows-1252, so that "é", "€" and curly quotes
// survive rather than each becoming U+FFFD.
QString AnsiBytesToWide(const QByteArray& bytes);

enum WideReplaceFlags : unsigned { wrReplaceAll = 1, wrIgnoreCase = 2 };

// Replaces the first match of oldPattern (every match with wrReplaceAll), compared without
// regard to case with wrIgnoreCase. An empty pattern changes nothing.
QString WideReplaceText(const QString& text, const QString& oldPattern, const QString& newPattern, unsigned flags);
