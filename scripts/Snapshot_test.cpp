#include "scripts/Snapshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <zip.h>

#include <chrono>
#include <future>
#include <sys/stat.h>

#include "testsupport/env/FileSizeLimit.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/screen/DialogDriver.h"

namespace {

void Put(const QString& file, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Entry names of an archive, and the content of one of them.
QStringList Entries(const QString& archive, const char* read = nullptr, QByteArray* content = nullptr)
{
    QStringList out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!za)
        return {"<cannot open>"};
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        out << QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
    if (read && content) {
        if (zip_file_t* f = zip_fopen(za, read, 0)) {
            char buf[256];
            zip_int64_t n;
            while ((n = zip_fread(f, buf, sizeof buf)) > 0)
                content->append(buf, qsizetype(n));
            zip_fclose(f);
        }
    }
    zip_close(za);
    return out;
}

QString ScriptsFolder()
{
    const QString dir = testsupport::MakeTempFolder("snap");
    for (const char* name : {"a.vls", "b.VLS", "y.vlm", "x.sfm", "scripts.sfs", "notes.txt", ".hidden.vls",
                             "old snapshot.zip", "vorlane.vdx.bak", "z.syc", "sub/c.vls", "sub/deeper/d.sfs"})
        Put(dir + "/" + name, QByteArray("content of ") + name);
    return dir;
}

TEST(Snapshot, PacksTheMasksOfEachKind)
{
    const QString dir = ScriptsFolder();
    struct Case
    {
        int kind;
        bool recurse;
        QStringList entries;
    } cases[] = {
        {0, true, {"y.vlm", ".hidden.vls", "a.vls", "b.VLS", "sub/c.vls", "x.sfm", "scripts.sfs", "sub/deeper/d.sfs"}},
        {0, false, {"y.vlm", ".hidden.vls", "a.vls", "b.VLS", "x.sfm", "scripts.sfs"}},
        {1, true, {"vorlane.vdx.bak"}},
        {2, true, {"z.syc"}},
    };
    for (const auto& c : cases) {
        const QString name = QString("k%1r%2").arg(c.kind).arg(c.recurse);
        ASSERT_TRUE(ZipFolderSnapshot(dir, name, c.kind, nullptr, c.recurse)) << name.toStdString();
        EXPECT_EQ(Entries(dir + "/" + name + ".zip"), c.entries) << name.toStdString();
    }
    QByteArray content;
    Entries(dir + "/k0r1.zip", "sub/c.vls", &content);
    EXPECT_EQ(content, "content of sub/c.vls");
}

TEST(Snapshot, NamesReplacementProgressAndFailure)
{
    EXPECT_EQ(SnapshotName("snapshot", QDateTime(QDate(2024, 3, 2), QTime(14, 5, 9))), "snapshot 02-03-2024 14-05-09");
    EXPECT_EQ(SnapshotName("x", QDateTime(QDate(2025, 12, 31), QTime(0, 0, 0))), "x 31-12-2025 00-00-00");

    const QString dir = ScriptsFolder();
    double last = -1;
    int calls = 0;
    ASSERT_TRUE(ZipFolderSnapshot(dir, "same", 0, [&](double p) { last = p; ++calls; }, true));
    EXPECT_GT(calls, 0);
    EXPECT_DOUBLE_EQ(last, 1.0);
    // The second snapshot within one second has the same name and replaces the first.
    QFile::remove(dir + "/a.vls");
    ASSERT_TRUE(ZipFolderSnapshot(dir, "same", 0, nullptr, true));
    EXPECT_FALSE(Entries(dir + "/same.zip").contains("a.vls"));

    const QString empty = testsupport::MakeTempFolder("snap-empty");
    ASSERT_TRUE(ZipFolderSnapshot(empty, "none", 0, nullptr, true));
    EXPECT_EQ(Entries(empty + "/none.zip"), QStringList());
    // On a full disk the archive of nothing fails and the one already there stays whole.
    {
        QFile old(empty + "/none.zip");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("an earlier archive");
    }
    {
        testsupport::FileSizeLimit full(8);
        EXPECT_FALSE(ZipFolderSnapshot(empty, "none", 0, nullptr, true));
    }
    QFile old(empty + "/none.zip");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("an earlier archive"));

    QString error;
    EXPECT_FALSE(ZipFolderSnapshot(dir + "/missing", "s", 0, nullptr, true, &error));
    EXPECT_FALSE(error.isEmpty());
    Put(dir + "/blocked.zip/inside", "x");  // a folder where the archive should go
    error.clear();
    EXPECT_FALSE(ZipFolderSnapshot(dir, "blocked", 0, nullptr, true, &error));
    EXPECT_FALSE(error.isEmpty());
}

// A pipe or a device named like a script is left out and named, the snapshot is made of the rest
// without waiting for anyone to write to the pipe, and no failure leaves a temporary file.
TEST(Snapshot, OnlyRegularFilesArePackedAndNothingIsLeftBehind)
{
    const QString dir = ScriptsFolder();
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/pipe.vls").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", dir + "/zero.sfm"));
    QStringList skipped;
    QString error;
    auto run = std::async(std::launch::async, [&] { return ZipFolderSnapshot(dir, "with pipe", 0, nullptr, true, &error, &skipped); });
    if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the packing go on so the test can end, and say what held it.
        QFile pipe(dir + "/pipe.vls");
        if (pipe.open(QIODevice::WriteOnly))
            pipe.write("x");
        run.wait();
        FAIL() << "the snapshot waited for the pipe";
    }
    ASSERT_TRUE(run.get()) << error.toStdString();
    const QStringList entries = Entries(dir + "/with pipe.zip");
    EXPECT_FALSE(entries.contains("pipe.vls"));
    EXPECT_FALSE(entries.contains("zero.sfm"));
    EXPECT_TRUE(entries.contains("a.vls") && entries.contains("sub/c.vls")) << entries.join(u' ').toStdString();
    skipped.sort();
    ASSERT_EQ(skipped.size(), 2) << skipped.join(u'\n').toStdString();
    EXPECT_TRUE(skipped[0].startsWith("pipe.vls (") && skipped[0].contains("a pipe")) << skipped[0].toStdString();
    EXPECT_TRUE(skipped[1].startsWith("zero.sfm (") && skipped[1].contains("a device")) << skipped[1].toStdString();

    // A failed write (a full disk) leaves the folder as it was: no archive, no temporary file.
    const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    {
        testsupport::FileSizeLimit full(64);
        EXPECT_FALSE(ZipFolderSnapshot(dir, "full", 0, nullptr, true, &error));
    }
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), before);
}

bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(Snapshot, WindowRunsOnceShownAndReports)
{
    const QString dir = ScriptsFolder();
    TfmSnapshot keep;
    keep.Setup("snapshot", dir, 0, false);
    EXPECT_EQ(keep.windowTitle(), "Snapshot");
    keep.show();
    EXPECT_EQ(keep.lbPack->text(), "Creating script folder snapshot. Please wait...");
    ASSERT_TRUE(WaitFor([&] { return !keep.LastArchive().isEmpty(); }));
    EXPECT_EQ(keep.lbPack->text(), "Snapshot created. Press Close to continue.");
    EXPECT_TRUE(QFileInfo(keep.LastArchive()).fileName().startsWith("snapshot "));
    EXPECT_TRUE(QFile::exists(keep.LastArchive()));
    EXPECT_TRUE(keep.isVisible());

    TfmSnapshot closing;
    closing.Setup("auto", dir, 2, true);
    closing.show();
    ASSERT_TRUE(WaitFor([&] { return !closing.isVisible(); }));
    EXPECT_EQ(Entries(closing.LastArchive()), QStringList{"z.syc"});

    TfmSnapshot failing;
    failing.Setup("snapshot", dir + "/missing", 0, true);
    failing.show();
    ASSERT_TRUE(WaitFor([&] { return failing.lbPack->text().startsWith("Snapshot failed"); }));
    EXPECT_TRUE(failing.isVisible());
    EXPECT_TRUE(failing.LastArchive().isEmpty());
}

// The box sits in the middle of the window that opened it and holds each of its messages whole,
// a failure's long reason included, without moving off the middle.
TEST(Snapshot, TheBoxStaysCentredOnItsOwnerAndHoldsItsMessagesWhole)
{
    QWidget owner;
    owner.setGeometry(100, 80, 900, 600);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    TfmSnapshot box(&owner);
    box.Setup("snapshot", ScriptsFolder() + "/missing/and/a/rather/long/folder/name/that/the/reason/repeats", 0, true);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QPoint middle = owner.frameGeometry().center();
    const auto whole = [&] {
        const QLabel* label = box.lbPack;
        return label->heightForWidth(label->width()) <= label->height() && label->width() >= 300;
    };
    EXPECT_TRUE(whole()) << "the first message is cut";
    EXPECT_NEAR(box.frameGeometry().center().x(), middle.x(), 2);
    EXPECT_NEAR(box.frameGeometry().center().y(), middle.y(), 2);
    ASSERT_TRUE(WaitFor([&] { return box.lbPack->text().startsWith("Snapshot failed"); }));
    QApplication::processEvents();
    EXPECT_TRUE(whole()) << box.lbPack->text().toStdString();
    EXPECT_NEAR(box.frameGeometry().center().x(), middle.x(), 2);
    EXPECT_NEAR(box.frameGeometry().center().y(), middle.y(), 3);
    EXPECT_GE(box.btDone->mapTo(&box, QPoint()).y() - (box.lbPack->mapTo(&box, QPoint()).y() + box.lbPack->height()), 8)
        << "the button touches the message";
    testsupport::SaveScreenshot(&box, QStringLiteral("script_snapshot_failed"));
}

}  // namespace
