/*
 * Keeps the general pasteboard in a function-local static that starts as an in-memory pasteboard
 * and is replaced by setGeneral.
 */
#include "platform/ui/Pasteboard.h"

namespace morvelt {

namespace {

class MemoryPasteboard final : public Pasteboard {
public:
    std::string string() const override { return text_; }
    void setString(const std::string& text) override { text_ = text; }

private:
    std::string text_;
};

std::shared_ptr<Pasteboard>& installed()
{
    static std::shared_ptr<Pasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    return pasteboard;
}

} // namespace

Pasteboard& Pasteboard::general()
{
    return *installed();
}

void Pasteboard::setGeneral(std::shared_ptr<Pasteboard> pasteboard)
{
    // A null argument installs a new in-memory pasteboard, so general() always has one to
    // dereference; the previous text is not carried over.
    installed() = pasteboard ? std::move(pasteboard) : std::make_shared<MemoryPasteboard>();
}

} // namespace morvelt
