#pragma once

#include <cstddef>
#include <string>

namespace morvelt {

class TextField;

// A range of bytes in a field's UTF-8 text.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
};

// Optional questions and notices of a text field (held weakly); defaults are the platform's answers.
class TextFieldDelegate {
public:
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    virtual bool textFieldShouldChangeCharacters(TextField&, TextRange, const std::string& /*replacement*/)
    {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    // The return key; not implemented: YES (the field then sends EditingDidEndOnExit).
    virtual bool textFieldShouldReturn(TextField&) { return true; }

protected:
    ~TextFieldDelegate() = default;
};

} // namespace morvelt
