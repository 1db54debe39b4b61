#include "platform/media/SoundPlayer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

namespace {

// A quarter second of a quiet tone as a PCM sound file, saved under a name that says nothing of
// its type.
QByteArray ShortTone()
{
    const int rate = 8000, samples = rate / 4;
    QByteArray pcm(samples * 2, '\0');
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16((i % 40 < 20) ? 2000 : -2000), pcm.data() + 2 * i);
    QByteArray wav("RIFF");
    const auto le32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    const auto le16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    le32(36 + pcm.size());
    wav.append("WAVEfmt ");
    le32(16); le16(1); le16(1); le32(rate); le32(rate * 2); le16(2); le16(16);
    wav.append("data");
    le32(pcm.size());
    return wav + pcm;
}

bool WaitForNoSounds(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (platform::ActiveSoundCount() > 0) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

TEST(SoundPlayer, PlaysInTheBackgroundAndEndsQuietlyWhateverTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tone = dir.filePath(QStringLiteral("tone.mp3"));
    const QString junk = dir.filePath(QStringLiteral("junk.wav"));
    {
        QFile f(tone);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ShortTone());
        QFile g(junk);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(QByteArray(4096, 'x'));
    }

    EXPECT_FALSE(platform::PlaySoundFile(QString()));
    EXPECT_FALSE(platform::PlaySoundFile(dir.filePath(QStringLiteral("missing.mp3"))));
    EXPECT_FALSE(platform::PlaySoundFile(dir.path())) << "a folder is no sound";

    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(platform::PlaySoundFile(tone));
    EXPECT_TRUE(platform::PlaySoundFile(junk));
    EXPECT_LT(clock.elapsed(), 500) << "the caller never waits for the sound";
    // Without a sound device or a decoder each playback fails by itself and its worker ends.
    EXPECT_TRUE(WaitForNoSounds(15000));
}

TEST(SoundPlayer, StopAllEndsPlayingSounds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tone = dir.filePath(QStringLiteral("tone"));
    QFile f(tone);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ShortTone());
    f.close();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(platform::PlaySoundFile(tone));
    platform::StopAllSounds();
    EXPECT_EQ(platform::ActiveSoundCount(), 0);
    EXPECT_TRUE(platform::PlaySoundFile(tone)) << "sounds play again after a stop";
    EXPECT_TRUE(WaitForNoSounds(15000));
}

}  // namespace
