/*
 * Tests sealing on real files: the round trip, the refusals, the ini file layer and a key made by
 * several threads at once. Each test has a fixture with a temporary folder of its own, so no key
 * carries over from one to the next. Sealed makes the key on its first call; the tests then spoil,
 * replace or remove the key file and look at what comes back.
 */
#include "platform/settings/SettingSecret.h"

#include "platform/settings/IniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// Holds a space, a non-ASCII letter and the characters "=", "[" and "]", which have a meaning in
// ini files. The "Hunter2" in it is what the tests search for where no clear text may appear.
const QString kSecretSample = QStringLiteral("Hunter2 p\u00e4ss=[x]");

class SettingSecretTest : public ::testing::Test {
protected:
    QTemporaryDir dir{QDir::tempPath() + "/vorlane-secret-XXXXXX"};
    QString Settings() const { return dir.path() + "/vorlane.ini"; }
    QString Key() const { return platform::SecretKeyFile(Settings()); }
    QByteArray FileBytes(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Permission bits only; -1, which equals no mode, when the file cannot be examined.
    int Mode(const QString& path) const
    {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    }
    // EXPECT_TRUE, because the ASSERT forms cannot be used in a function that returns a value.
    // After a failure the caller gets an empty text.
    QString Sealed(const QString& clear)
    {
        QString stored, error;
        EXPECT_TRUE(platform::SealSecret(clear, Key(), stored, error)) << error.toStdString();
        return stored;
    }
};

TEST_F(SettingSecretTest, SealedValuesRoundTripWithoutTheClearTextAndAnOwnerOnlyKey)
{
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(Key(), dir.path() + "/vorlane.key");

    QString stored, error;
    // Has to come before the first Sealed call, while the folder holds no key yet.
    ASSERT_TRUE(platform::SealSecret(QString(), Key(), stored, error));
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_FALSE(QFile::exists(Key())) << "no key is made for an empty password";

    stored = Sealed(kSecretSample);
    EXPECT_TRUE(stored.startsWith("vln1:")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("Hunter2"));
    EXPECT_EQ(FileBytes(Key()).size(), 32);
    EXPECT_EQ(Mode(Key()), 0600);
    EXPECT_NE(Sealed(kSecretSample), stored) << "every seal takes a fresh nonce";

    QString clear;
    ASSERT_TRUE(platform::OpenSecret(stored, Key(), clear, error)) << error.toStdString();
    EXPECT_EQ(clear, kSecretSample);

    // Values an older file holds in plain text are passwords as they stand, and need no key.
    for (const QString& plain : {QString(), QStringLiteral("secret"), QStringLiteral("vln1"), QStringLiteral("VLN1:x")}) {
        // "vln1" lacks the colon and "VLN1:x" differs in case, so neither has the prefix. The key
        // path names no file, which shows that the key is not looked for.
        ASSERT_TRUE(platform::OpenSecret(plain, dir.path() + "/nowhere.key", clear, error));
        EXPECT_EQ(clear, plain);
    }
}

TEST_F(SettingSecretTest, ValuesThatCannotBeOpenedGiveNoTextAndSayWhy)
{
    const QString stored = Sealed(kSecretSample);
    const QByteArray goodKey = FileBytes(Key());
    QString flipped = stored;
    // The sample is 17 bytes in UTF-8, so 12 + 17 + 16 = 45 bytes give 60 base64 characters
    // without padding, and the third from the end lies in the tag. The value stays valid base64,
    // so it is the tag check that refuses it.
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == u'A' ? u'B' : u'A';

    struct Case {
        const char* what;
        QString value;
        std::function<void()> prepare;
        const char* errorPart;
    };
    // The first call removes a file or a link, the second the folder that the folder case leaves.
    auto writeKey = [this](const QByteArray& bytes) {
        QFile::remove(Key());
        QDir(Key()).removeRecursively();
        QFile f(Key());
        // Leaves the lambda only, not the test, when it fails.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        ::chmod(QFile::encodeName(Key()).constData(), 0600);
    };
    const Case cases[] = {
        {"key file missing", stored, [&] { QFile::remove(Key()); }, "is missing"},
        {"key of another installation", stored, [&] { writeKey(QByteArray(32, 'k')); }, "another key"},
        {"key file cut short", stored, [&] { writeKey(goodKey.left(16)); }, "32-byte key"},
        {"key file is a folder", stored, [&] { QFile::remove(Key()); QDir().mkpath(Key()); }, "not a plain file"},
        {"key file is a link", stored,
         [&] {
             // The right key lies behind the link, so the refusal can only come from the link
             // itself.
             writeKey(goodKey);
             QFile::rename(Key(), Key() + ".real");
             QFile::link(Key() + ".real", Key());
         },
         "cannot be read"},
        {"value altered", flipped, [&] { writeKey(goodKey); }, "another key"},
        {"value not base64", QStringLiteral("vln1:@@@@"), [&] { writeKey(goodKey); }, "damaged"},
        {"value too short", QStringLiteral("vln1:QUJD"), [&] { writeKey(goodKey); }, "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(Key() + ".real");
        c.prepare();
        // Starts with text in it, so that finding it empty shows that OpenSecret emptied it.
        QString clear = QStringLiteral("left over"), error;
        EXPECT_FALSE(platform::OpenSecret(c.value, Key(), clear, error));
        EXPECT_TRUE(clear.isEmpty());
        EXPECT_TRUE(error.contains(QLatin1String(c.errorPart))) << error.toStdString();
        EXPECT_FALSE(error.contains("Hunter2"));
    }
    // With the right key back, the same value opens again: nothing was spoilt on the way.
    writeKey(goodKey);
    QString clear, error;
    EXPECT_TRUE(platform::OpenSecret(stored, Key(), clear, error));
    EXPECT_EQ(clear, kSecretSample);
}

TEST_F(SettingSecretTest, SettingsKeepTheirOldValueWhenNoKeyCanBeHad)
{
    platform::IniFile ini(Settings());
    // Written past the sealing, as a file with a plain password would hold it.
    ini.WriteString("settings", "mysqlpass", "OldPlain");
    QString error;
    EXPECT_EQ(platform::ReadSecretSetting(ini, "settings", "mysqlpass", QString(), error), "OldPlain");
    EXPECT_EQ(platform::ReadSecretSetting(ini, "settings", "absent", "dflt", error), "dflt");

    ASSERT_TRUE(platform::WriteSecretSetting(ini, "settings", "mysqlpass", kSecretSample, error)) << error.toStdString();
    // Looks at the bytes on disk: neither the new password nor the plain one it replaced may be
    // left there.
    EXPECT_FALSE(FileBytes(Settings()).contains("Hunter2"));
    EXPECT_FALSE(FileBytes(Settings()).contains("OldPlain"));
    EXPECT_EQ(platform::ReadSecretSetting(ini, "settings", "mysqlpass", QString(), error), kSecretSample);
    const QString sealed = ini.ReadString("settings", "mysqlpass", QString());

    // A key file that cannot be read is not replaced by a new key, and no plain text is written.
    QFile::remove(Key());
    // A folder can be opened for reading but is no plain file, so LoadSecretKey answers Failed
    // rather than Missing and SealSecret makes no key.
    QDir().mkpath(Key());
    error.clear();
    EXPECT_FALSE(platform::WriteSecretSetting(ini, "settings", "mysqlpass", "NewSecret", error));
    EXPECT_TRUE(error.contains("vorlane.key")) << error.toStdString();
    EXPECT_EQ(ini.ReadString("settings", "mysqlpass", QString()), sealed);
    EXPECT_FALSE(FileBytes(Settings()).contains("NewSecret"));
}

TEST_F(SettingSecretTest, AKeyReadableByOthersIsRestrictedAndAKeyMadeByManyAtOnceIsOne)
{
    const QString stored = Sealed(kSecretSample);
    ::chmod(QFile::encodeName(Key()).constData(), 0644);
    QString clear, error;
    // Opening is what restricts the mode: LoadSecretKey takes the 0644 down to 0600 and then reads
    // the key.
    ASSERT_TRUE(platform::OpenSecret(stored, Key(), clear, error)) << error.toStdString();
    EXPECT_EQ(Mode(Key()), 0600);

    // Several programs saving at once, none finding a key: they must all end on the same key.
    QFile::remove(Key());
    // Sized before the threads start and not resized after, so each thread can write its own
    // element without a lock.
    std::vector<QString> sealed(8);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < sealed.size(); ++i)
        threads.emplace_back([&, i] {
            // Holds the threads back until all are started, so that their searches for the key
            // file overlap.
            while (!go.load())
                std::this_thread::yield();
            QString e;
            // The result need not be checked here: a failed seal leaves the element empty, which
            // opens as an empty password and fails the comparison below.
            platform::SealSecret(kSecretSample + QString::number(i), Key(), sealed[i], e);
        });
    go = true;
    for (auto& t : threads)
        t.join();
    for (size_t i = 0; i < sealed.size(); ++i) {
        // All are opened with the one key file left on disk, so a thread that had sealed with a
        // losing key of its own would show up here.
        ASSERT_TRUE(platform::OpenSecret(sealed[i], Key(), clear, error)) << i << ": " << error.toStdString();
        EXPECT_EQ(clear, kSecretSample + QString::number(int(i)));
    }
    // This test writes no ini file, so the key is the only file expected; a leftover
    // "vorlane.key.XXXXXX" would raise the count.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary key files left";
}

}  // namespace
