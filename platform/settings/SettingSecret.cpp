/*
 * Seals passwords into text with AES-256-GCM, opens them again, and lays both over the reads and
 * writes of an ini file. Both directions fetch the key through LoadSecretKey; sealing alone goes
 * on to CreateSecretKey. The sealed bytes are nonce, cipher text and tag in that order, and
 * SealSecret and OpenSecret must agree on it. Failures come back as false with a text in error. No
 * key is kept between calls, so the key file is read again for each value that needs it.
 */
#include "platform/settings/SettingSecret.h"

#include "platform/settings/IniFile.h"
#include "platform/files/WriteAll.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kSecretKeyBytes = 32;  // AES-256
// Nonce and tag sizes are part of the stored form: another size would move the place where
// OpenSecret looks for the cipher text in values already saved. 12 is also OpenSSL's default nonce
// length for GCM, so no length is set on the contexts.
constexpr int kSecretNonceBytes = 12;
constexpr int kSecretTagBytes = 16;

// Key bytes are wiped when they go out of scope.
struct tSecretKey {
    unsigned char bytes[kSecretKeyBytes];
    tSecretKey() { std::memset(bytes, 0, sizeof bytes); }
    // A plain memset could be dropped by the compiler, as the object is never read again;
    // OPENSSL_cleanse is not.
    ~tSecretKey() { OPENSSL_cleanse(bytes, sizeof bytes); }
    tSecretKey(const tSecretKey&) = delete;
    tSecretKey& operator=(const tSecretKey&) = delete;
};

struct tCipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using tCipherContext = std::unique_ptr<EVP_CIPHER_CTX, tCipherContextFree>;

// Missing stands for ENOENT alone. LoadSecretKey leaves error untouched then, so the caller either
// makes a key or words the error itself.
enum class tKeyLoad { Loaded, Missing, Failed };

QString SystemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// One read may give fewer bytes than asked, so the loop goes on until size is reached. The end of
// the file before that counts as a failure.
bool ReadWhole(int fd, unsigned char* into, int size)
{
    int done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, into + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += int(n);
    }
    return true;
}

tKeyLoad LoadSecretKey(const QString& keyFile, tSecretKey& key, QString& error)
{
    // O_NOFOLLOW makes the open fail on a link in the key's place. That ends as Failed, not
    // Missing, so no new key is made for it.
    const QByteArray path = QFile::encodeName(keyFile);
    // Without waiting: a pipe in the key's place answers at once, and is then refused as no plain file.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int cause = errno;
        if (cause == ENOENT)
            return tKeyLoad::Missing;
        error = QStringLiteral("the password key file %1 cannot be read: %2").arg(keyFile, SystemErrorText(cause));
        return tKeyLoad::Failed;
    }
    struct stat info {};
    tKeyLoad result = tKeyLoad::Failed;
    // The checks ask the open descriptor, not the name, so they hold for the very file that is
    // read below even if the name is given to another file meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = QStringLiteral("the password key file %1 is not a plain file").arg(keyFile);
    } else if (info.st_uid != ::geteuid()) {
        // A key someone else placed here could be one they know.
        error = QStringLiteral("the password key file %1 belongs to another user").arg(keyFile);
    } else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
        // Reached only when fchmod fails. A key with mode 0644 that can be restricted goes on to
        // the size check and is used.
        error = QStringLiteral("the password key file %1 is readable by others and cannot be restricted: %2")
                    .arg(keyFile, SystemErrorText(errno));
    } else if (info.st_size != kSecretKeyBytes || !ReadWhole(fd, key.bytes, kSecretKeyBytes)) {
        // The size must match exactly: a longer file is refused too, rather than cut down to its
        // first 32 bytes.
        error = QStringLiteral("the password key file %1 does not hold a %2-byte key").arg(keyFile).arg(kSecretKeyBytes);
    } else {
        result = tKeyLoad::Loaded;
    }
    ::close(fd);
    return result;
}

// A new key goes into a private file of its own first and is then linked under the key file's
// name, so a reader never sees half a key, and of two programs making one at once the first wins
// and the second takes the winner's key.
bool CreateSecretKey(const QString& keyFile, tSecretKey& key, QString& error)
{
    if (RAND_bytes(key.bytes, kSecretKeyBytes) != 1) {
        error = QStringLiteral("no random key could be made for %1").arg(keyFile);
        return false;
    }
    // The temporary file lies in the key file's own folder because link cannot cross file systems.
    // mkostemp fills in the X's in place, so this array holds the real name afterwards.
    QByteArray temporary = QFile::encodeName(keyFile) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) {
        error = QStringLiteral("the password key file %1 cannot be made: %2").arg(keyFile, SystemErrorText(errno));
        return false;
    }
    // Synced before the link, so that the key's name is not given to bytes that may not have
    // reached the disk.
    const bool written = ::fchmod(fd, 0600) == 0 &&
                         WriteAll(fd, reinterpret_cast<const char*>(key.bytes), kSecretKeyBytes) && ::fsync(fd) == 0;
    // Taken before close and unlink, which may change errno.
    const int writeCause = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.constData());
        error = QStringLiteral("the password key file %1 cannot be written: %2").arg(keyFile, SystemErrorText(writeCause));
        return false;
    }
    // link refuses a name that is taken. A rename would replace the other program's key, and what
    // it had sealed would no longer open.
    const int linked = ::link(temporary.constData(), QFile::encodeName(keyFile).constData());
    const int linkCause = errno;
    ::unlink(temporary.constData());
    if (linked == 0)
        return true;
    if (linkCause == EEXIST)
        return LoadSecretKey(keyFile, key, error) == tKeyLoad::Loaded;
    error = QStringLiteral("the password key file %1 cannot be made: %2").arg(keyFile, SystemErrorText(linkCause));
    return false;
}

}  // namespace

QString SecretKeyFile(const QString& settingsFile)
{
    return QFileInfo(settingsFile).absolutePath() + QStringLiteral("/vorlane.key");
}

// The match heeds case: "VLN1:x" is a plain password.
bool IsSealedSecret(const QString& stored)
{
    return stored.startsWith(QLatin1String(kSealedSecretPrefix));
}

bool OpenSecret(const QString& stored, const QString& keyFile, QString& clear, QString& error)
{
    // Emptied first, so that every failing return below leaves no text behind.
    clear.clear();
    if (!IsSealedSecret(stored)) {
        clear = stored;
        return true;
    }
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(int(std::strlen(kSealedSecretPrefix))).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // 12 bytes of nonce and 16 of tag make 28 the least a sealed value can hold. A shorter one
    // would give a negative bodySize below.
    if (!decoded || decoded.decoded.size() < kSecretNonceBytes + kSecretTagBytes) {
        error = QStringLiteral("the stored password is damaged");
        return false;
    }
    tSecretKey key;
    switch (LoadSecretKey(keyFile, key, error)) {
    case tKeyLoad::Loaded: break;
    case tKeyLoad::Missing:
        error = QStringLiteral("the password key file %1 is missing").arg(keyFile);
        return false;
    case tKeyLoad::Failed: return false;
    }
    const QByteArray& sealed = decoded.decoded;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    const auto* body = nonce + kSecretNonceBytes;
    const int bodySize = int(sealed.size()) - kSecretNonceBytes - kSecretTagBytes;
    // A copy, because EVP_CIPHER_CTX_ctrl takes a pointer to non-const data.
    QByteArray tag = sealed.right(kSecretTagBytes);
    // GCM gives as many bytes as it takes in, so the extra 16 are only room to spare.
    QByteArray plain(bodySize + kSecretTagBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    int produced = 0, tail = 0;
    tCipherContext ctx(EVP_CIPHER_CTX_new());
    // The tag has to be set before EVP_DecryptFinal_ex, which compares it. Until that call
    // succeeds the bytes in plain are unproven and must not be handed out.
    const bool opened = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes, nonce) == 1
                        && EVP_DecryptUpdate(ctx.get(), out, &produced, body, bodySize) == 1
                        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kSecretTagBytes, tag.data()) == 1
                        && EVP_DecryptFinal_ex(ctx.get(), out + produced, &tail) == 1;
    if (!opened) {
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        // A failed tag check looks the same for a wrong key and for altered bytes, so the text
        // names both.
        error = QStringLiteral("the stored password does not open with the key in %1 (damaged, or sealed with another key)")
                    .arg(keyFile);
        return false;
    }
    clear = QString::fromUtf8(plain.constData(), produced + tail);
    OPENSSL_cleanse(plain.data(), size_t(plain.size()));
    return true;
}

bool SealSecret(const QString& clear, const QString& keyFile, QString& stored, QString& error)
{
    stored.clear();
    // Comes before the key is loaded, so an empty password can be stored even when the key file is
    // unusable.
    if (clear.isEmpty())
        return true;
    tSecretKey key;
    switch (LoadSecretKey(keyFile, key, error)) {
    case tKeyLoad::Loaded: break;
    case tKeyLoad::Missing:
        if (!CreateSecretKey(keyFile, key, error))
            return false;
        break;
    // A key file that is there but cannot be used is left alone: a new key in its place would shut
    // out the values sealed with the old one.
    case tKeyLoad::Failed: return false;
    }
    QByteArray plain = clear.toUtf8();
    // All three parts are written in place. A 7-byte password takes 12 + 7 + 16 = 35 bytes, which
    // become 48 base64 characters after the prefix.
    QByteArray sealed(kSecretNonceBytes + plain.size() + kSecretTagBytes, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    auto* body = nonce + kSecretNonceBytes;
    int produced = 0, tail = 0;
    tCipherContext ctx(EVP_CIPHER_CTX_new());
    // The order matters: the nonce must be drawn before EVP_EncryptInit_ex reads it, and the tag
    // exists only after EVP_EncryptFinal_ex. Each call draws a new nonce, since GCM must not use
    // one twice under the same key.
    const bool done = ctx && RAND_bytes(nonce, kSecretNonceBytes) == 1
                      && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes, nonce) == 1
                      && EVP_EncryptUpdate(ctx.get(), body, &produced, reinterpret_cast<const unsigned char*>(plain.constData()),
                                           int(plain.size())) == 1
                      && EVP_EncryptFinal_ex(ctx.get(), body + produced, &tail) == 1
                      && produced + tail == plain.size()
                      && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kSecretTagBytes, body + plain.size()) == 1;
    OPENSSL_cleanse(plain.data(), size_t(plain.size()));
    if (!done) {
        error = QStringLiteral("the password could not be sealed");
        return false;
    }
    stored = QLatin1String(kSealedSecretPrefix) + QString::fromLatin1(sealed.toBase64());
    return true;
}

// The result of OpenSecret can go unread, as a failure shows in error. A success does not reset
// error, so a caller that tests it must pass it in empty. def takes the same way as a stored
// value.
QString ReadSecretSetting(const IniFile& ini, const QString& section, const QString& key, const QString& def,
                          QString& error)
{
    QString clear;
    OpenSecret(ini.ReadString(section, key, def), SecretKeyFile(ini.FileName()), clear, error);
    return clear;
}

bool WriteSecretSetting(IniFile& ini, const QString& section, const QString& key, const QString& clear, QString& error)
{
    QString stored;
    if (!SealSecret(clear, SecretKeyFile(ini.FileName()), stored, error))
        return false;
    if (ini.WriteString(section, key, stored))
        return true;
    // Sealing has worked by now, so a key file made for it stays, and the next save uses it.
    error = ini.LastError();
    return false;
}

}  // namespace platform
