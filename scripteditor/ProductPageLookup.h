#pragma once
#include "scripts/DurationCalculator.h"

class tVorlaneProductList;

// The play-length calculator's view of a project's page list: a page's display time and the
// measured length of its media, by page id.
class tProductPageLookup : public tPageLookup {
public:
    explicit tProductPageLookup(const tVorlaneProductList* pages) : pages_(pages) {}
    std::optional<tPageTimes> FindPage(const QString& pageId) const override;

private:
    const tVorlaneProductList* pages_;  // not owned; may be null
};
