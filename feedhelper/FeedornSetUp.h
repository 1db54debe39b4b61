#pragma once
// What the feed helper's libraries take from the program while it runs: its own log file for the
// lines that no player takes. main holds one for the program's life; tests may too.
#include "text/CopyDataReceivingWindow.h"

#include <memory>

class tLogFile;

// The helper's own log file, opened once no player takes its lines.
class tFeedornLog : public tHelperLogTarget {
public:
    tFeedornLog();
    ~tFeedornLog() override;
    void Open(const tHelperLogSettings& settings) override;
    void Add(quint16 code, const QString& text) override;

private:
    std::unique_ptr<tLogFile> log_;
};

// Installs the helper's log, the telling of settings files that cannot be read, and its end on a
// stop signal, for as long as it lives (the log manager must outlive it: a log it
// still finds open is marked as left by an improper shutdown).
class tFeedornSetUp {
public:
    tFeedornSetUp();
    ~tFeedornSetUp();
    tFeedornSetUp(const tFeedornSetUp&) = delete;
    tFeedornSetUp& operator=(const tFeedornSetUp&) = delete;

private:
    tFeedornLog log_;
};
