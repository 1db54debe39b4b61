#include "dbserver/ServerLog.h"

#include <QDateTime>
#include <QDir>

namespace dbserver {

ServerLog::ServerLog(const QString& folder, bool debug) : debug_(debug)
{
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    file_.setFileName(folder + QStringLiteral("/vlndb_") + stamp + QStringLiteral(".log"));
    file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

void ServerLog::Write(const QString& line)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!file_.isOpen())
        return;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    file_.write((stamp + QStringLiteral("  ") + line + QLatin1Char('\n')).toUtf8());
    file_.flush();
}

void ServerLog::Debug(const QString& line)
{
    if (debug_)
        Write(QStringLiteral("DEBUG: ") + line);
}

}  // namespace dbserver
