// libFuzzer target: the server's block reader, log-in and statement translation.
// The first byte chooses what the rest is: a whole client byte stream, or one statement.
#include "dbserver/Connection.h"
#include "dbserver/ServerLog.h"
#include "dbserver/StatementTranslator.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstring>

namespace {

// The client's bytes from memory; everything the server writes is dropped.
class MemoryTransport : public dbserver::Transport {
public:
    MemoryTransport(const char* data, qsizetype size) : data_(data), size_(size) {}
    bool Read(char* out, qsizetype n) override
    {
        if (n > size_ - pos_)
            return false;
        std::memcpy(out, data_ + pos_, static_cast<size_t>(n));
        pos_ += n;
        return true;
    }
    bool Write(const char*, qsizetype) override { return true; }
    void SetReadTimeout(int) override {}

private:
    const char* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
};

const dbserver::ServerSettings& Settings()
{
    static QTemporaryDir folder;
    static dbserver::ServerSettings settings = [] {
        dbserver::ServerSettings s;
        s.dataFolder = folder.path();
        s.accounts.insert("root", QByteArray());
        s.maxBlockBytes = 1 << 20;
        s.busyTimeoutMs = 0;
        return s;
    }();
    return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    const qsizetype n = static_cast<qsizetype>(size - 1);
    const QByteArray text(bytes, n);
    // Unbounded recursive queries only measure SQLite's patience.
    if (text.contains("ecursive") || text.contains("ECURSIVE"))
        return 0;
    static dbserver::ServerLog log;
    MemoryTransport transport(bytes, n);
    dbserver::Connection connection(transport, Settings(), log, QStringLiteral("fuzz"));
    if (data[0] & 1) {
        dbserver::TranslateStatement(text);
        connection.Execute(text);
    } else {
        connection.Run();
    }
    return 0;
}
