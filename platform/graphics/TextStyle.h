#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"

namespace morvelt {

// The orders follow the platform's numbering, so stored or compared raw values read the same.
enum class TextAlignment { Left, Center, Right };
enum class LineBreakMode { WordWrap, CharacterWrap, Clip, HeadTruncation, TailTruncation, MiddleTruncation };

// How a piece of text is laid out and painted.
struct TextStyle {
    Font font;
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::Left;
    LineBreakMode lineBreakMode = LineBreakMode::TailTruncation;
    // 1: a single line, cut or truncated at the width. 0: as many lines as the height holds. N: at most
    // N lines; with a truncating mode the last line shown carries the ellipsis.
    int numberOfLines = 1;
};

} // namespace morvelt
