#pragma once
#include <QString>

namespace platform {

// A salted one-way hash of a password (SHA-512 crypt through libcrypt), in crypt's own text
// form ("$6$..."); empty when hashing failed.
QString HashPassword(const QString& password);
// Whether text has the form HashPassword gives (any of crypt's salted methods).
bool IsPasswordHash(const QString& text);
// Whether password hashes to stored, compared in constant time.
bool CheckPasswordHash(const QString& stored, const QString& password);

}  // namespace platform
