#pragma once
// The page form's two feed sources: the player's cache thread (pages of the control form) and a
// feed client of its own (the single-page preview).
#include "player/VorlaneForm.h"

#include <memory>

class tRSSCacheSystem;
class tRSSInterface;

class tCacheFeedSource : public tPageFeedSource {
public:
    explicit tCacheFeedSource(tRSSCacheSystem& cache) : cache_(cache) {}
    void ApplyFeedControls(const TFeedControList& controls) override;
    bool IsCache() const override { return true; }
    bool HelperRunning() const override;
    int StoryCount(int feedId) override;
    QString FeedText(int feedId, TInt64List* offsets, bool vertical, bool reverse) override;
    QString FieldText(int feedId, int story, int field) override;
    void AdvanceOne(int feedId) override;

private:
    tRSSCacheSystem& cache_;
};

class tClientFeedSource : public tPageFeedSource {
public:
    // Owns the client it reads through.
    explicit tClientFeedSource(std::unique_ptr<tRSSInterface> client);
    ~tClientFeedSource() override;
    void ApplyFeedControls(const TFeedControList& controls) override;
    void BeforePrepare() override;
    bool HelperRunning() const override;
    int StoryCount(int feedId) override;
    QString FeedText(int feedId, TInt64List* offsets, bool vertical, bool reverse) override;
    QString FieldText(int feedId, int story, int field) override;
    void AdvanceOne(int feedId) override;
    tRSSInterface& Client() const { return *client_; }

private:
    std::unique_ptr<tRSSInterface> client_;
};
