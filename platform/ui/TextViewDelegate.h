#pragma once

namespace morvelt {

class TextView;

// Optional questions and notices of a text view (held weakly).
class TextViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual void textViewDidEndEditing(TextView&) {}
    virtual void textViewDidChange(TextView&) {}

protected:
    ~TextViewDelegate() = default;
};

} // namespace morvelt
