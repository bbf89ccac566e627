// How a window's controls use the room it gains when resized past the size
// its definition gives: the controls marked to grow take it, the controls
// marked to fit are scaled as one picture into it, and the rest keep their
// distance to the edges they face.
#pragma once

#include <span>
#include <vector>

#include "platform/WindowDefinition.h"

namespace songloft::platform {

// A control's place and size, in whatever units the view places it.
struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Area&) const = default;
};

// Whether any control of the definition grows or fits.
bool Stretches(const WindowDefinition& definition);

// Where each control goes in a window `across` wider and `down` taller
// than defined. `at` holds each control's area at the defined size and
// `shown` whether it is shown, both by field - 1.
//
// A growing control shares the room with the growing controls beside it
// on its tab (or on no tab) and on no tab at all: side by side they split
// it evenly, one over another on a different tab each takes it whole. A
// control holding a growing one grows with it; any other control moves by
// the room gained before its left or top edge, so that what lies right of
// or below a growing control keeps its distance to the window's edge; one
// to be centred moves across by half the room gained.
//
// The shown fitting controls are scaled alike, keeping their proportions
// and their arrangement, to the largest that fits their room grown by the
// window's, and centred in it. Their room is theirs and that of the hidden
// fitting controls that none of them lies over (a place kept); hidden ones
// follow the same scale.
std::vector<Area> StretchedAreas(const WindowDefinition& definition, std::span<const Area> at,
                                 std::span<const bool> shown, int across, int down);

}  // namespace songloft::platform
