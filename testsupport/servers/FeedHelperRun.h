#pragma once
#include "testsupport/servers/HttpServer.h"

#include <QString>

#include <functional>
#include <vector>

namespace testsupport {

// The real feed helper, started from the build's program folder on this test's own program
// folder, serving feeds from a web server on 127.0.0.1. Feed "name" of id has stories named
// name0, name1, ... with descriptions D0, D1, ..., links http://l/0, ... and dates
// Tue, 03 Mar 2026 10:20:30 GMT plus the story's number of seconds.
class FeedHelperRun {
public:
    struct Feed {
        int id = 0;
        QString name;
        int stories = 0;
    };

    FeedHelperRun() = default;
    // Stops the helper and removes its list and cache.
    ~FeedHelperRun();
    FeedHelperRun(const FeedHelperRun&) = delete;
    FeedHelperRun& operator=(const FeedHelperRun&) = delete;

    // Writes the helper's feed list, starts it and waits until ready() holds (the caller asks the
    // helper through its own client); false when it never did.
    bool Start(const std::vector<Feed>& feeds, const std::function<bool()>& ready);
    // Only writes the list (into the program folder given, this test's own when empty) and serves
    // the feeds, for a helper that the program under test starts.
    void WriteList(const std::vector<Feed>& feeds, const QString& programFolder = QString());
    // Ends the helper (if it still runs) and waits until its window has gone.
    void Stop();
    qint64 Pid() const { return pid_; }

private:
    HttpServer server_;
    QString home_;
    qint64 pid_ = 0;
};

}  // namespace testsupport
