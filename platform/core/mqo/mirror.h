// Mirroring as the modeller shows it: the file holds one half, the object's mirror setting asks for a
// reflected copy across each plane in its axis mask (x, y, z through the origin; with several axes every
// combination, so x+y gives three copies). A copy made by an odd number of reflections has its faces' point
// order reversed, so it stays clockwise from outside.
//
// Separate: the copies share nothing. Connected: a vertex lying on every plane that a copy reflects it
// across is shared with that copy, so the halves join and smoothing runs across the seam.
#pragma once

#include "mqo_document.h"
#include "parse_error.h"

namespace platform::mqo {

// Appends the mirrored copies to the object's vertices and faces. False (with the reason) when the result
// would pass the vertex or face caps.
bool applyMirror(MqoObject* object, ParseError* error);

}  // namespace platform::mqo
