// libFuzzer target: the server's block reader, log-in and statement translation.
// The first byte chooses what the rest is: a whole client byte stream, or one statement.
#include "dbserver/Connection.h"
#include "dbserver/ServerLog.h"
#include "dbserver/StatementTranslator.h"

#include <QDir>
#include <QTemporaryDir>


namespace {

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
    static dbserver::DatabasePool pool(Settings());
    dbserver::Connection connection(Settings(), log, pool, QStringLiteral("fuzz"));
    if (data[0] & 1) {
        dbserver::TranslateStatement(text);
        connection.Execute(text);
        return 0;
    }
    // The whole stream as the server's loop feeds it, in the pieces the second byte chooses.
    const qsizetype piece = size > 1 ? qsizetype(data[1]) + 1 : n;
    QByteArray in, out;
    qsizetype pos = 0;
    for (qsizetype at = 0; at < n; at += piece) {
        in.append(bytes + at, qMin(piece, n - at));
        dbserver::Connection::Next next = dbserver::Connection::Next::Read;
        do {
            next = connection.Take(in, pos, out);
            connection.ReplySent();
        } while (next == dbserver::Connection::Next::Read && connection.HasWholeBlock(in, pos));
        if (next != dbserver::Connection::Next::Read)
            return 0;
    }
    return 0;
}
