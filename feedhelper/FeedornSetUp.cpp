#include "feedhelper/FeedornSetUp.h"

#include "text/StdLogFiles.h"

tFeedornLog::tFeedornLog() = default;
tFeedornLog::~tFeedornLog() = default;

void tFeedornLog::Open(const tHelperLogSettings& s)
{
    log_ = std::make_unique<tLogFile>(s.folder, s.baseName, s.sizeLimitKb, s.newFileEachDay, s.watchdogForwarding, false);
}

void tFeedornLog::Add(quint16 code, const QString& text)
{
    if (log_)
        log_->Log(code, text);
}

tFeedornSetUp::tFeedornSetUp()
{
    SetHelperLogTarget(&log_);
}

tFeedornSetUp::~tFeedornSetUp()
{
    SetHelperLogTarget(nullptr);
}
