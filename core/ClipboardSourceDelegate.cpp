#include "core/ClipboardSourceDelegate.h"

#include "platform/foundation/Dispatch.h"

namespace morvelt {

std::shared_ptr<void> ClipboardSourceDelegate::observeDestruction(std::function<void()> block)
{
    auto observer = std::make_shared<std::function<void()>>(std::move(block));
    std::erase_if(destructionObservers_, [](const auto& weak) { return weak.expired(); });
    destructionObservers_.push_back(observer);
    return observer;
}

ClipboardSourceDelegate::~ClipboardSourceDelegate()
{
    // The last owner may let go on any thread: the blocks run on the main queue, each only while its
    // observer still holds the answer of observeDestruction.
    for (const auto& weak : destructionObservers_) {
        if (weak.expired()) continue;
        mainQueue().async([weak] {
            if (auto block = weak.lock()) (*block)();
        });
    }
}

} // namespace morvelt
