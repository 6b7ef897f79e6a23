#pragma once

namespace morvelt {

// The keys a window passes to the first responder; printable text comes as typed text instead. The
// shortcuts (Ctrl+A, C, X, V on the desktop) arrive as the commands they stand for.
enum class EditingKey {
    Backspace,
    Delete,
    Return,
    Tab,
    Escape,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    SelectAll,
    Copy,
    Cut,
    Paste
};

// The modifiers held with an editing key. Shift extends the selection with the caret keys.
struct KeyModifiers {
    bool shift = false;
};

} // namespace morvelt
