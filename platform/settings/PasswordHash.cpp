/*
 * Makes crypt hashes of passwords and checks passwords against them. A check hashes the given
 * password again with the stored text as crypt's setting, since that text carries the method and
 * the salt.
 */
#include "platform/settings/PasswordHash.h"

#include <crypt.h>

#include <cstring>
#include <memory>

namespace platform {

QString HashPassword(const QString& password)
{
    const QByteArray bytes = password.toUtf8();
    // crypt_r reads up to the first NUL, so "a\0b" would hash the same as "a".
    if (bytes.contains('\0'))
        return {};
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // SHA-512 crypt with its default rounds: the method the database server's own accounts use.
    if (!crypt_gensalt_rn("$6$", 0, nullptr, 0, salt, sizeof salt))
        return {};
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof *data);
    const char* hash = crypt_r(bytes.constData(), salt, data.get());
    // A failed crypt_r may return a text starting with "*" instead of null, and neither may pass
    // for a hash.
    return hash && hash[0] == '$' ? QString::fromLatin1(hash) : QString();
}

bool IsPasswordHash(const QString& text)
{
    static const char* const prefixes[] = {"$y$", "$gy$", "$7$", "$2b$", "$6$", "$5$"};
    for (const char* p : prefixes)
        if (text.startsWith(QLatin1String(p)) && text.size() > 20)
            return true;
    return false;
}

bool CheckPasswordHash(const QString& stored, const QString& password)
{
    const QByteArray given = password.toUtf8();
    const QByteArray hashText = stored.toLatin1();
    if (given.contains('\0') || !IsPasswordHash(stored))
        return false;
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof *data);
    const char* hash = crypt_r(given.constData(), hashText.constData(), data.get());
    if (!hash || hash[0] != '$')
        return false;
    const size_t len = std::strlen(hash);
    // Equal lengths keep the loop below inside both texts.
    if (len != static_cast<size_t>(hashText.size()))
        return false;
    unsigned char diff = 0;
    // There is no early exit, so the time taken does not show where the first difference lies.
    for (size_t i = 0; i < len; ++i)
        diff |= static_cast<unsigned char>(hash[i] ^ hashText[static_cast<qsizetype>(i)]);
    return diff == 0;
}

}  // namespace platform
