#pragma once
#include <QFile>
#include <QString>

#include <mutex>

namespace dbserver {

// The server's own log file, shared by every connection thread.
class ServerLog {
public:
    // Opens "vlndb_<date>_<time>.log" in the folder (made when missing). Empty folder: no file.
    explicit ServerLog(const QString& folder = QString(), bool debug = false);
    void Write(const QString& line);
    // Lines that may carry statement text: written only at debug level.
    void Debug(const QString& line);
    bool DebugEnabled() const { return debug_; }
    QString FileName() const { return file_.fileName(); }

private:
    std::mutex lock_;
    QFile file_;
    bool debug_;
};

}  // namespace dbserver
