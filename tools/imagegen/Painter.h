#pragma once

#include "tools/imagegen/ImageTable.h"

typedef struct _cairo cairo_t;

namespace morvelt::imagegen {

// Draws `spec` into `cr`, whose target is a transparent ARGB surface of exactly spec.width x spec.height.
void paint(cairo_t* cr, const ImageSpec& spec);

} // namespace morvelt::imagegen
