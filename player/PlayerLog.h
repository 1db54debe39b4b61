#pragma once
#include <QString>

#include <exception>
#include <functional>

// The player's log as the small machine services need it, so that they do not depend on the
// whole settings object. Wire each member to the settings object's routine of that level:
// Log (always written), Info (log-info), Debug (log-debug) and Profile (a timing line for
// label and start tick). An unset member drops its lines.
struct tPlayerLog {
    std::function<void(int code, const QString& text)> Log;
    std::function<void(int code, const QString& text)> Info;
    std::function<void(int code, const QString& text)> Debug;
    std::function<void(const QString& label, quint32 startTick)> Profile;

    void WriteLog(int code, const QString& text) const { if (Log) Log(code, text); }
    void WriteInfo(int code, const QString& text) const { if (Info) Info(code, text); }
    void WriteDebug(int code, const QString& text) const { if (Debug) Debug(code, text); }
    void WriteProfile(const QString& label, quint32 startTick) const { if (Profile) Profile(label, startTick); }
};

// The message of a caught exception for a log line ("unknown error" when it carries none).
inline QString ExceptionText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A line about the database that names the server and what it answered last ("host:port: text",
// or "host:port" alone), when that is known.
inline QString DatabaseLine(const QString& text, const QString& serverSaid)
{
    return serverSaid.isEmpty() ? text : text + QStringLiteral(" (") + serverSaid + u')';
}

// The line logged when the database link is lost and its service is restarted.
inline QString LostDatabaseLine(const QString& serverSaid)
{
    return DatabaseLine(QStringLiteral("Error communicating with database - Requesting Restart of Database Service"),
                        serverSaid);
}
