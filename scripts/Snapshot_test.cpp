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
#include "platform/gui/MessageBox.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"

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
    EXPECT_EQ(skipped[1], "zero.sfm (a link that leads out of the folder, to /dev/zero)");

    // A failed write (a full disk) leaves the folder as it was: no archive, no temporary file.
    const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    {
        testsupport::FileSizeLimit full(64);
        EXPECT_FALSE(ZipFolderSnapshot(dir, "full", 0, nullptr, true, &error));
    }
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), before);
}

// The archive is anyone's to read: a link among the scripts that leads out of the folder (to a
// private file of another folder, or to a folder of files) packs nothing of it and is named with
// the reason; a link to a file of the folder itself packs that file.
TEST(Snapshot, LinksThatLeaveTheFolderAreLeftOutAndNamed)
{
    const QString dir = ScriptsFolder();
    const QString other = testsupport::MakeTempFolder("private");
    Put(other + "/secret.vls", "private words");
    ASSERT_TRUE(QFile::setPermissions(other + "/secret.vls", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::link(other + "/secret.vls", dir + "/secret.vls"));
    ASSERT_TRUE(QFile::link("../../" + QDir(other).dirName() + "/secret.vls", dir + "/sub/relative.sfs"));
    ASSERT_TRUE(QFile::link(dir + "/a.vls", dir + "/again.vls"));
    ASSERT_TRUE(QFile::link("../a.vls", dir + "/sub/up.vls"));
    QStringList skipped;
    QString error;
    ASSERT_TRUE(ZipFolderSnapshot(dir, "links", 0, nullptr, true, &error, &skipped)) << error.toStdString();
    QByteArray again, up;
    const QStringList entries = Entries(dir + "/links.zip", "again.vls", &again);
    Entries(dir + "/links.zip", "sub/up.vls", &up);
    EXPECT_FALSE(entries.contains("secret.vls")) << entries.join(u' ').toStdString();
    EXPECT_FALSE(entries.contains("sub/relative.sfs")) << entries.join(u' ').toStdString();
    EXPECT_EQ(again, "content of a.vls");
    EXPECT_EQ(up, "content of a.vls");
    const QString target = QFileInfo(other + "/secret.vls").canonicalFilePath();
    skipped.sort();
    EXPECT_EQ(skipped, (QStringList{"secret.vls (a link that leads out of the folder, to " + target + ")",
                                    "sub/relative.sfs (a link that leads out of the folder, to " + target + ")"}));
}

bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The window says it is working once shown; its last word is the program's own message box (with
// its icon, told in the log as every box is), whose answer closes the snapshot.
TEST(Snapshot, WindowRunsOnceShownAndEndsWithTheProgramsBox)
{
    const QString dir = ScriptsFolder();
    struct Case {
        const char* name;
        QString folder;
        int kind;
        bool closeWhenDone;
        QString said;     // the start of the box's text; empty: no box
        unsigned icon;
        bool made;
    };
    const QString lonely = testsupport::MakeTempFolder("snaplink");
    Put(lonely + "/a.vls", "a");
    const QString outside = testsupport::MakeTempFolder("snapoutside");
    Put(outside + "/host.vls", "elsewhere");
    ASSERT_TRUE(QFile::link(outside + "/host.vls", lonely + "/host.vls"));
    const Case cases[] = {
        {"made", dir, 0, false, "Snapshot created. Press Close to continue.", platform::MB_ICONINFORMATION, true},
        {"made, left out", lonely, 0, false, "Snapshot created, but one file was left out: host.vls (a link that leads out",
         platform::MB_ICONWARNING, true},
        {"made, closing by itself", dir, 2, true, "", 0, true},
        {"failed", dir + "/missing", 0, true, "Snapshot failed: ", platform::MB_ICONERROR, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::MessageBoxAnswerer boxes;
        TfmSnapshot snapshot;
        snapshot.Setup("snapshot", c.folder, c.kind, c.closeWhenDone);
        EXPECT_EQ(snapshot.windowTitle(), "Snapshot");
        snapshot.show();
        EXPECT_EQ(snapshot.lbPack->text(), "Creating script folder snapshot. Please wait...");
        ASSERT_TRUE(WaitFor([&] { return !snapshot.isVisible(); }));
        EXPECT_EQ(!snapshot.LastArchive().isEmpty(), c.made);
        EXPECT_EQ(QFile::exists(snapshot.LastArchive()), c.made);
        if (c.said.isEmpty()) {
            EXPECT_TRUE(boxes.Asked().isEmpty());
            continue;
        }
        ASSERT_EQ(boxes.Asked().size(), 1);
        EXPECT_TRUE(boxes.Asked()[0].text.startsWith(c.said)) << boxes.Asked()[0].text.toStdString();
        EXPECT_EQ(boxes.Asked()[0].caption, "Snapshot");
        EXPECT_EQ(boxes.Asked()[0].flags, platform::MB_OK | c.icon);
    }
}

// The window sits in the middle of the window that opened it and holds its message whole.
TEST(Snapshot, TheWindowStaysCentredOnItsOwnerAndHoldsItsMessageWhole)
{
    QWidget owner;
    owner.setGeometry(100, 80, 900, 600);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    testsupport::MessageBoxAnswerer boxes;
    TfmSnapshot box(&owner);
    box.Setup("snapshot", ScriptsFolder(), 0, false);
    box.show();
    // Held before it packs, to be looked at.
    box.delayStart->stop();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QPoint middle = owner.frameGeometry().center();
    const QLabel* label = box.lbPack;
    EXPECT_TRUE(label->heightForWidth(label->width()) <= label->height() && label->width() >= 300) << "the message is cut";
    EXPECT_NEAR(box.frameGeometry().center().x(), middle.x(), 2);
    EXPECT_NEAR(box.frameGeometry().center().y(), middle.y(), 2);
    EXPECT_GE(box.btDone->mapTo(&box, QPoint()).y() - (box.lbPack->mapTo(&box, QPoint()).y() + box.lbPack->height()), 8)
        << "the button touches the message";
    testsupport::SaveScreenshot(&box, QStringLiteral("script_snapshot_working"));
    box.delayStart->start();
    ASSERT_TRUE(WaitFor([&] { return !box.isVisible(); }));
}

}  // namespace
