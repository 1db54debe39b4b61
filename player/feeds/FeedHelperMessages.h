#pragma once

#include "platform/win/Messages.h"

// What the player's two feed clients ask the feed helper: the numbers of its registered
// requests (turned into messages by RegisterHelperMessage) and its feed-block messages.
namespace feedhelper_messages {

enum HelperMessage {
    kShow = 1, kHided = 3, kMediaNumber = 4, kMediaName = 5, kItemNumber = 6, kItemTitle = 7, kItemDescription = 8,
    kItemImage = 9, kIncreaser = 10, kItemImageDescr = 12
};

// Feed blocks: without story ids, with ids, with ids and links.
constexpr win::UINT kBlockPlain = win::WM_USER + 100;
constexpr win::UINT kBlockWithIds = win::WM_USER + 102;
constexpr win::UINT kBlockWithLinks = win::WM_USER + 104;

// The helper's answer once it has sent the block.
constexpr win::LRESULT kBlockAnswer = 100;

}  // namespace feedhelper_messages
