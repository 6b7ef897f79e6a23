#pragma once

#include "platform/ui/EditingKey.h"
#include "platform/ui/Event.h"

#include <cstddef>
#include <memory>
#include <string>

namespace morvelt {

// Base of everything that takes touches or typing: views and view controllers.
//
// The touch methods' defaults pass the touches to the next responder (a view's controller, else its
// superview), so a view that does not handle touches lets its container see them. Main thread only.
//
// There is one first responder for the process: the object that receives typed text. Responders that
// accept text input (text fields, editable text views) bring the keyboard stand-in up when they become
// first responder and take it down when they resign and no other text input follows.
class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder();

    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Answers whether this is the first responder afterwards.
    virtual bool becomeFirstResponder();
    // Answers whether this is no longer the first responder.
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static std::shared_ptr<Responder> firstResponder();

    // Typing: the keyboard stand-in (and the window host's key handling) sends keys to the first
    // responder. A "\n" is the return key. The defaults ignore keys.
    virtual bool acceptsTextInput() const { return false; }
    virtual void insertText(const std::string&) {}
    virtual void deleteBackward() {}
    // An input method's composition, shown until insertText commits it or an empty one ends it;
    // `cursor` counts characters into it.
    virtual void setMarkedText(const std::string& /*text*/, size_t /*cursor*/) {}
    // An editing key; answers whether some responder took it. The default: a text input takes the two
    // keys the keyboard stand-in has (backspace, return); every other key goes to the next responder,
    // so that a container (a dialog) sees the keys its focused field leaves, Escape among them.
    virtual bool pressKey(EditingKey key, KeyModifiers modifiers);

    static void resetForTesting();

protected:
    // Hooks around the change of first responder; text inputs start and end editing here.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
};

} // namespace morvelt
