/*
 * Looks a page up by id and copies out its two times; no list or an unknown id gives nullopt.
 */
#include "scripteditor/ProductPageLookup.h"

#include "core/model/records/VorlaneProduct.h"

std::optional<tPageTimes> tProductPageLookup::FindPage(const QString& pageId) const
{
    if (!pages_)
        return std::nullopt;
    const int at = pages_->IndexOfPageId(pageId);
    if (at < 0)
        return std::nullopt;
    const tVorlaneProduct* page = pages_->GetItem(at);
    return tPageTimes{page->time, page->approxlength};
}
