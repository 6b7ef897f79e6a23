/*
 * Names the graphics types so headers can use them without their definitions.
 */
#pragma once

namespace morvelt {
struct Point;
struct Size;
struct Rect;
struct EdgeInsets;
struct Color;
struct Font;
struct TextStyle;
struct GradientStop;
class Bitmap;
class GraphicsContext;
class TextMetrics;
} // namespace morvelt
