// The stretch rule (see StretchRule.h).
#include "platform/StretchRule.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace songloft::platform {
namespace {

// The tab whose page holds the control at index (its field), 0 for none.
int PageOf(const WindowDefinition& definition, std::size_t index) {
  const auto& controls = definition.controls;
  int parent = controls[index].parent;
  // A bounded walk: a definition whose parents form a loop has no page.
  for (std::size_t steps = 0; steps < controls.size(); ++steps) {
    if (parent < 1 || static_cast<std::size_t>(parent) > controls.size()) return 0;
    const ControlDefinition& holder = controls[static_cast<std::size_t>(parent) - 1];
    if (holder.kind == ControlKind::Tab) return parent;
    parent = holder.parent;
  }
  return 0;
}

// One axis of an area: where it starts and ends.
struct Span {
  int start;
  int end;
};

Span Across(const Area& area) {
  return {area.x, area.x + area.width};
}
Span Down(const Area& area) {
  return {area.y, area.y + area.height};
}

bool Holds(const Area& outer, const Area& inner) {
  return outer.x <= inner.x && outer.y <= inner.y &&
         outer.x + outer.width >= inner.x + inner.width &&
         outer.y + outer.height >= inner.y + inner.height;
}

// The share of an axis's gain that lies before each coordinate, given the
// growing spans on it: side by side, n of them take 1/n each.
class Shares {
 public:
  explicit Shares(std::vector<Span> spans) : spans_(std::move(spans)) {
    const std::size_t count = spans_.size();
    before_.assign(count, -1);
    after_.assign(count, -1);
    for (std::size_t index = 0; index < count; ++index) {
      const int side_by_side = Before(index) + 1 + After(index);
      reached_.push_back(static_cast<double>(Before(index) + 1) / side_by_side);
    }
  }

  // The share taken by the spans ending at or before `coordinate`.
  double At(int coordinate) const {
    double share = 0;
    for (std::size_t index = 0; index < spans_.size(); ++index) {
      if (spans_[index].end <= coordinate) share = std::max(share, reached_[index]);
    }
    return share;
  }

 private:
  // The most growing spans in a row wholly before (after) the one at index.
  int Before(std::size_t index) {
    if (before_[index] >= 0) return before_[index];
    int most = 0;
    for (std::size_t other = 0; other < spans_.size(); ++other) {
      if (spans_[other].end <= spans_[index].start && spans_[other].start < spans_[index].start)
        most = std::max(most, Before(other) + 1);
    }
    return before_[index] = most;
  }
  int After(std::size_t index) {
    if (after_[index] >= 0) return after_[index];
    int most = 0;
    for (std::size_t other = 0; other < spans_.size(); ++other) {
      if (spans_[other].start >= spans_[index].end && spans_[other].end > spans_[index].end)
        most = std::max(most, After(other) + 1);
    }
    return after_[index] = most;
  }

  std::vector<Span> spans_;
  std::vector<int> before_;
  std::vector<int> after_;
  std::vector<double> reached_;
};

int Gained(int gain, double share) {
  return static_cast<int>(std::lround(gain * share));
}

// The growing controls' rule for the controls of one page; adds those
// that hold a growing one, and so grow too, to `holders`.
void Grow(const WindowDefinition& definition, const std::vector<std::size_t>& members,
          const std::vector<std::size_t>& growing, std::span<const Area> at, int across, int down,
          std::vector<Area>& placed, std::vector<std::size_t>& holders) {
  if (growing.empty()) return;
  std::vector<Span> wide;
  std::vector<Span> tall;
  for (std::size_t index : growing) {
    wide.push_back(Across(at[index]));
    tall.push_back(Down(at[index]));
  }
  const Shares horizontal(std::move(wide));
  const Shares vertical(std::move(tall));
  for (std::size_t index : members) {
    const Area& from = at[index];
    Area& to = placed[index];
    const bool centred = definition.controls[index].stretch == Stretch::Centre;
    to.x = from.x + Gained(across, centred ? 0.5 : horizontal.At(from.x));
    to.y = from.y + Gained(down, vertical.At(from.y));
    if (centred) continue;
    const bool holds = std::any_of(growing.begin(), growing.end(),
                                   [&](std::size_t grown) { return Holds(from, at[grown]); });
    if (!holds) continue;
    holders.push_back(index);
    to.width = from.x + from.width + Gained(across, horizontal.At(from.x + from.width)) - to.x;
    to.height = from.y + from.height + Gained(down, vertical.At(from.y + from.height)) - to.y;
  }
}

bool Overlap(const Area& one, const Area& other) {
  return one.x < other.x + other.width && other.x < one.x + one.width &&
         one.y < other.y + other.height && other.y < one.y + one.height;
}

// The fitting controls scaled as one into their room grown by the window's.
// The room is that of the shown ones and of the hidden ones beside them (a
// place kept, such as the left page before the first), not of those a
// shown one lies over.
void Fit(const std::vector<std::size_t>& fitting, std::span<const Area> at,
         std::span<const bool> shown, int across, int down, std::vector<Area>& placed) {
  std::vector<std::size_t> counted;
  for (std::size_t index : fitting) {
    if (shown[index]) counted.push_back(index);
  }
  if (counted.empty()) return;
  for (std::size_t index : fitting) {
    if (shown[index]) continue;
    const bool under = std::any_of(fitting.begin(), fitting.end(), [&](std::size_t other) {
      return shown[other] && Overlap(at[index], at[other]);
    });
    if (!under) counted.push_back(index);
  }
  const Area& first = at[counted.front()];
  int left = first.x, top = first.y, right = first.x + first.width, bottom = first.y + first.height;
  for (std::size_t index : counted) {
    const Area& area = at[index];
    left = std::min(left, area.x);
    top = std::min(top, area.y);
    right = std::max(right, area.x + area.width);
    bottom = std::max(bottom, area.y + area.height);
  }
  if (right <= left || bottom <= top) return;
  const double width = right - left, height = bottom - top;
  const double scale = std::min((width + across) / width, (height + down) / height);
  const double x = left + (width + across - width * scale) / 2;
  const double y = top + (height + down - height * scale) / 2;
  const auto to_x = [&](int from) {
    return static_cast<int>(std::lround(x + (from - left) * scale));
  };
  const auto to_y = [&](int from) {
    return static_cast<int>(std::lround(y + (from - top) * scale));
  };
  for (std::size_t index : fitting) {
    const Area& from = at[index];
    Area& to = placed[index];
    to.x = to_x(from.x);
    to.y = to_y(from.y);
    to.width = to_x(from.x + from.width) - to.x;
    to.height = to_y(from.y + from.height) - to.y;
  }
}

}  // namespace

bool Stretches(const WindowDefinition& definition) {
  return std::any_of(
      definition.controls.begin(), definition.controls.end(),
      [](const ControlDefinition& control) { return control.stretch != Stretch::None; });
}

std::vector<Area> StretchedAreas(const WindowDefinition& definition, std::span<const Area> at,
                                 std::span<const bool> shown, int across, int down) {
  const std::size_t count = std::min({definition.controls.size(), at.size(), shown.size()});
  std::vector<Area> placed(at.begin(), at.begin() + static_cast<std::ptrdiff_t>(count));
  across = std::max(across, 0);
  down = std::max(down, 0);
  std::vector<int> pages(count);
  std::vector<std::size_t> fitting;
  for (std::size_t index = 0; index < count; ++index) {
    pages[index] = PageOf(definition, index);
    if (definition.controls[index].stretch == Stretch::Fit) fitting.push_back(index);
  }
  const auto grows = [&](std::size_t index) {
    return definition.controls[index].stretch == Stretch::Grow;
  };
  const auto of_page = [&](int page) {
    std::vector<std::size_t> members;
    for (std::size_t index = 0; index < count; ++index) {
      if (pages[index] == page && definition.controls[index].stretch != Stretch::Fit)
        members.push_back(index);
    }
    return members;
  };
  // The window's own controls reckon with every growing control; a page's
  // with its own, the window's, and the window's controls grown by holding
  // one (a sheet: what lies below it moves down with it).
  std::vector<std::size_t> every;
  for (std::size_t index = 0; index < count; ++index) {
    if (grows(index)) every.push_back(index);
  }
  std::vector<std::size_t> holders;
  Grow(definition, of_page(0), every, at, across, down, placed, holders);
  std::vector<int> done = {0};
  for (std::size_t first = 0; first < count; ++first) {
    const int page = pages[first];
    if (std::find(done.begin(), done.end(), page) != done.end()) continue;
    done.push_back(page);
    std::vector<std::size_t> growing = holders;
    for (std::size_t index = 0; index < count; ++index) {
      if (grows(index) && (pages[index] == page || pages[index] == 0)) growing.push_back(index);
    }
    std::vector<std::size_t> unused;
    Grow(definition, of_page(page), growing, at, across, down, placed, unused);
  }
  Fit(fitting, at, shown, across, down, placed);
  return placed;
}

}  // namespace songloft::platform
