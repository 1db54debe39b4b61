#pragma once
// The scrambling of settings texts that every program reads and writes (a proxy user id).
#include <QString>

// The plain text of a scrambled settings text. Pairs of letters "A" to "P" give one byte each
// (high half first); a pair with any other character is skipped, a last single character ignored.
QString UnscrambleText(const QString& text);

// The scrambled form of a plain text: only the letters "A" to "P", two per byte of the text's
// UTF-8 form. Keeps stored settings (a proxy user id) out of plain sight; it is no encryption.
QString ScrambleText(const QString& text);
