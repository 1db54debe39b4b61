#include "text/DatetimeCalc.h"

#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QFile>

#include <sys/stat.h>
#include <ctime>

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

TEST(DatetimeCalc, PacksDateTimesAsDosValues)
{
    struct Case {
        QDateTime in;
        quint32 dos;
        QDateTime back;  // what the DOS value reads back as
    };
    const Case cases[] = {
        {utc(1980, 1, 1, 0, 0, 0), 0x00210000u, utc(1980, 1, 1, 0, 0, 0)},
        {utc(2026, 6, 15, 13, 45, 31, 500), 0x5CCF6DAFu, utc(2026, 6, 15, 13, 45, 30)},  // odd second: the even one below
        {utc(2107, 12, 31, 23, 59, 59), 0xFF9FBF7Du, utc(2107, 12, 31, 23, 59, 58)},
        // a date-time of another zone is packed by its UTC fields
        {QDateTime(QDate(2026, 6, 15), QTime(15, 45, 30), Qt::OffsetFromUTC, 7200), 0x5CCF6DAFu,
         utc(2026, 6, 15, 13, 45, 30)},
        // outside the DOS range, below 1.0, or empty: 0
        {utc(1979, 12, 31, 23, 59, 59), 0, {}},
        {utc(2108, 1, 1, 0, 0, 0), 0, {}},
        {utc(1899, 12, 30, 12, 0, 0), 0, {}},
        {QDateTime(), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(DateTimeToDosDate(c.in), c.dos);
        const QDateTime back = DosDateToDateTime(c.dos);
        EXPECT_EQ(back, c.back);
        if (back.isValid()) {
            EXPECT_EQ(back.timeSpec(), Qt::UTC);
            EXPECT_EQ(DateTimeToDosDate(back), c.dos);
        }
    }
}

TEST(DatetimeCalc, DayCountsFromEighteenNinetyNine)
{
    struct Case { QDateTime when; double days; };
    const Case cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1899, 12, 30), QTime(6, 0)), 0.25},
        {QDateTime(QDate(1900, 1, 1), QTime(12, 0)), 2.5},
        {QDateTime(QDate(2026, 12, 14), QTime(18, 0)), 46370.75},
        // Before day zero the fraction still counts forward from midnight.
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {QDateTime(QDate(1899, 12, 28), QTime(18, 0)), -2.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when.toString(Qt::ISODate).toStdString());
        EXPECT_DOUBLE_EQ(DateTimeToDays(c.when), c.days);
        EXPECT_EQ(DaysToDateTime(c.days), c.when);
    }
    EXPECT_EQ(DateTimeToDays(QDateTime()), 0.0);
    // A fraction that rounds up to a whole day moves to the next midnight.
    EXPECT_EQ(DaysToDateTime(1.9999999999), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    EXPECT_FALSE(DaysToDateTime(std::nan("")).isValid());
    EXPECT_FALSE(DaysToDateTime(1e300).isValid());
}

TEST(DatetimeCalc, DosValuesThatNameNoDateGiveNull)
{
    const quint32 cases[] = {
        0,
        0x00200000u,               // day 0
        0x00010000u,               // month 0
        0x01A10000u,               // month 13
        0x0021C000u,               // hour 24
        0x00210780u,               // minute 60
        0x0021001Eu,               // second 60
        0x005E0000u,               // 30 February
    };
    for (quint32 dos : cases)
        EXPECT_FALSE(DosDateToDateTime(dos).isValid()) << std::hex << dos;
    EXPECT_TRUE(DosDateToDateTime(0x00210000u).isValid());
}

class FileDates : public ::testing::Test {
protected:
    void SetUp() override { dir = testsupport::MakeTempFolder("dates"); }

    QString make(const QString& name)
    {
        const QString path = dir + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return path;
    }

    // The file's modification time as the kernel keeps it, whatever the zone.
    static qint64 kernelSeconds(const QString& path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return -1;
        return qint64(st.st_mtim.tv_sec);
    }

    QString dir;
};

TEST_F(FileDates, SetAndGetRoundTrip)
{
    const QString path = make("a.txt");
    EXPECT_TRUE(SetFileDateTime(path, utc(2026, 6, 15, 13, 45, 31)));
    EXPECT_EQ(GetFileDosDateTime(path), 0x5CCF6DAFu);
    EXPECT_EQ(GetFileDateTime(path), utc(2026, 6, 15, 13, 45, 30));
    EXPECT_EQ(kernelSeconds(path), utc(2026, 6, 15, 13, 45, 30).toSecsSinceEpoch());

    EXPECT_TRUE(SetFileDosDateTime(path, 0x00210000u));
    EXPECT_EQ(GetFileDateTime(path), utc(1980, 1, 1, 0, 0, 0));
    EXPECT_TRUE(SetFileDateTime(path, quint32(0x5CCF6DAFu)));
    EXPECT_EQ(GetFileDosDateTime(path), 0x5CCF6DAFu);

    // a value that names no date leaves the file alone
    EXPECT_FALSE(SetFileDosDateTime(path, 0));
    EXPECT_FALSE(SetFileDateTime(path, QDateTime()));
    EXPECT_FALSE(SetFileDosDateTime(path, 0x0021C000u));
    EXPECT_EQ(GetFileDosDateTime(path), 0x5CCF6DAFu);
}

TEST_F(FileDates, MissingFilesAndWildCards)
{
    EXPECT_FALSE(SetFileDosDateTime(dir + "/none.txt", 0x5CCF6DAFu));
    EXPECT_FALSE(QFile::exists(dir + "/none.txt"));  // never created
    EXPECT_EQ(GetFileDosDateTime(dir + "/none.txt"), 0u);
    EXPECT_FALSE(GetFileDateTime(dir + "/none.txt").isValid());

    const QString b = make("b.txt");
    const QString a = make("a.txt");
    make("c.dat");
    ASSERT_TRUE(SetFileDosDateTime(a, 0x5CCF6DAFu));
    ASSERT_TRUE(SetFileDosDateTime(b, 0x00210000u));
    struct Case {
        QString pattern;
        quint32 dos;
    };
    const Case cases[] = {
        {dir + "/*.txt", 0x5CCF6DAFu},   // the first match by name
        {dir + "/?.TXT", 0x5CCF6DAFu},   // matched without regard to case
        {dir + "/b*", 0x00210000u},
        {dir + "/*.none", 0u},
        {dir + "\\B.TXT", 0x00210000u},  // a path as data keeps it
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetFileDosDateTime(c.pattern), c.dos) << c.pattern.toStdString();
}

// File dates are UTC: a date set under one zone reads back the same under another, on both
// sides of each daylight-saving change, the repeated autumn hour included.
TEST_F(FileDates, StayStableAcrossZonesAndDaylightSaving)
{
    const QString path = make("dst.txt");
    const QDateTime moments[] = {
        utc(2026, 3, 29, 0, 58, 0),   // 01:58 CET, just before clocks go forward
        utc(2026, 3, 29, 1, 2, 0),    // 03:02 CEST, just after
        utc(2026, 10, 25, 0, 30, 0),  // 02:30 CEST, the first time round
        utc(2026, 10, 25, 1, 30, 0),  // 02:30 CET, the second time round
        utc(2026, 1, 15, 12, 0, 0),
        utc(2026, 7, 15, 12, 0, 0),
    };
    const QByteArray zones[] = {"Europe/Berlin", "America/New_York", "UTC"};
    const QByteArray oldTz = qgetenv("TZ");
    for (const QDateTime& when : moments) {
        const quint32 dos = DateTimeToDosDate(when);
        qputenv("TZ", "Europe/Berlin");
        tzset();
        ASSERT_TRUE(SetFileDosDateTime(path, dos));
        for (const QByteArray& zone : zones) {
            qputenv("TZ", zone);
            tzset();
            SCOPED_TRACE((when.toString(Qt::ISODate) + " read under " + zone).toStdString());
            EXPECT_EQ(kernelSeconds(path), when.toSecsSinceEpoch());
            EXPECT_EQ(GetFileDosDateTime(path), dos);
            EXPECT_EQ(GetFileDateTime(path), when);
        }
    }
    qputenv("TZ", oldTz);
    tzset();
}

}  // namespace
