#include "platform/media/SoundPlayer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

namespace {

// A quarter second of a quiet square wave.
// Four seconds: far longer than a loaded machine takes to hand a sound to its worker.
QByteArray FourSecondTone()
{
    QList<qint16> samples;
    for (int i = 0; i < 32000; ++i)
        samples.append((i % 40 < 20) ? 2000 : -2000);
    return platform::MakeWaveFile(samples, 8000);
}

TEST(SoundPlayer, WaveFileHeaderDescribesTheSamples)
{
    const QByteArray wav = platform::MakeWaveFile({1, -2, 3}, 22050);
    ASSERT_EQ(wav.size(), 44 + 6);
    EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
    EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 22050u);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 28), 44100u) << "bytes per second";
    EXPECT_EQ(wav.mid(36, 4), QByteArray("data"));
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), 6u);
    EXPECT_EQ(qFromLittleEndian<qint16>(wav.constData() + 46), -2);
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
        f.write(FourSecondTone());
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
    EXPECT_LT(clock.elapsed(), 2000) << "the caller never waits for the sound";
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
    f.write(FourSecondTone());
    f.close();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(platform::PlaySoundFile(tone));
    platform::StopAllSounds();
    EXPECT_EQ(platform::ActiveSoundCount(), 0);
    EXPECT_TRUE(platform::PlaySoundFile(tone)) << "sounds play again after a stop";
    EXPECT_TRUE(WaitForNoSounds(15000));
}

}  // namespace
