/*
 * Keeps the process's one first responder as a weak pointer and passes unhandled touches and keys
 * along nextResponder. The first responder changes only after the current one agrees to resign.
 * handingOver is set only for that inner resign, and tells it to leave the keyboard up when the
 * newcomer also takes text.
 */
#include "platform/ui/Responder.h"

#include "platform/ui/Keyboard.h"

namespace morvelt {

namespace {
// Weak: holding focus does not keep a responder alive; once it is destroyed, firstResponder
// answers null.
std::weak_ptr<Responder> currentFirst;
// Set while the previous first responder resigns in favour of a new one, so that the keyboard stays
// up when focus moves from one text input to another.
bool handingOver = false;
} // namespace

Responder::~Responder() = default;

void Responder::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (auto next = nextResponder()) next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (auto next = nextResponder()) next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (auto next = nextResponder()) next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}

bool Responder::pressKey(EditingKey key, KeyModifiers modifiers)
{
    if (acceptsTextInput() && key == EditingKey::Backspace) {
        deleteBackward();
        return true;
    }
    if (acceptsTextInput() && key == EditingKey::Return) {
        insertText("\n");
        return true;
    }
    // Keys other than those two, and every key for a responder without text input, walk the chain;
    // the end of the chain answers false.
    auto next = nextResponder();
    return next && next->pressKey(key, modifiers);
}

bool Responder::isFirstResponder() const
{
    auto first = currentFirst.lock();
    return first.get() == this;
}

std::shared_ptr<Responder> Responder::firstResponder()
{
    return currentFirst.lock();
}

bool Responder::becomeFirstResponder()
{
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto self = shared_from_this();
    // If the current one refuses to resign, nothing changes and this answers false.
    if (auto previous = currentFirst.lock()) {
        handingOver = acceptsTextInput();
        bool resigned = previous->resignFirstResponder();
        handingOver = false;
        if (!resigned) return false;
    }
    currentFirst = self;
    didBecomeFirstResponder();
    // The hook may move focus on again, so both the keyboard step and the answer check afresh.
    if (acceptsTextInput() && isFirstResponder()) Keyboard::shared().textInputBegan();
    return isFirstResponder();
}

bool Responder::resignFirstResponder()
{
    if (!isFirstResponder()) return true;
    if (!canResignFirstResponder()) return false;
    auto self = shared_from_this(); // keep alive through the hooks
    // Cleared before the hook, so inside didResignFirstResponder this already reports not being
    // first.
    currentFirst.reset();
    didResignFirstResponder();
    if (acceptsTextInput() && !handingOver) Keyboard::shared().textInputEnded();
    return true;
}

void Responder::resetForTesting()
{
    currentFirst.reset();
    handingOver = false;
}

} // namespace morvelt
