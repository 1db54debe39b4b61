#include "platform/media/SoundOutput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// What the shared-memory folder holds decides whether JACK's output is tried: the metadata
// folder a killed client leaves says nothing of a server; a server's socket (JACK 2), or its
// folder (JACK 1), even one a killed server left, does.
TEST(SoundOutput, AJackServerIsSeenByItsSocketOrFolderNeverByItsMetadata)
{
    struct Case {
        const char* what;
        QStringList folders;
        QStringList files;
        bool socket;  // a listening socket named jack_default_0_0
        bool present;
    } cases[] = {
        {"nothing", {}, {}, false, false},
        {"the metadata folder alone", {"jack_db-0"}, {}, false, false},
        {"metadata and other programs' files", {"jack_db-1000"}, {"sem.other", "pulse-shm-1"}, false, false},
        {"a JACK 1 name that is no folder", {}, {"jack-0"}, false, false},
        {"a server's socket", {"jack_db-0"}, {}, true, true},
        {"what a killed server left", {}, {"jack_default_0_0"}, false, true},
        {"a JACK 1 server's folder", {"jack-1000"}, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir shm;
        ASSERT_TRUE(shm.isValid());
        for (const QString& folder : c.folders)
            ASSERT_TRUE(QDir(shm.path()).mkdir(folder));
        for (const QString& file : c.files) {
            QFile made(shm.filePath(file));
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        }
        int listening = -1;
        if (c.socket) {
            listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_GE(listening, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path = QFile::encodeName(shm.filePath(QStringLiteral("jack_default_0_0")));
            ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        }
        EXPECT_EQ(platform::JackServerPresent(shm.path()), c.present);
        if (listening >= 0)
            ::close(listening);
    }
}

}  // namespace
