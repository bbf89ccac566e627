// Chart figures as rows, and the installed chart output.
#include "platform/Chart.h"

#include <atomic>
#include <charconv>
#include <cstdio>

namespace songloft::platform {
namespace {

// Converts chart figures to rows of text cells and back, and keeps the installed output, which it
// does not own, in an atomic pointer. ChartRows fills cells by position while ChartFigures reads
// them by index, so both must change together.
std::atomic<ChartOutput*> installed_output{nullptr};

constexpr std::size_t kLabelCell = 0;
constexpr std::size_t kValueCell = 1;
constexpr std::size_t kTextCell = 2;
constexpr std::size_t kCells = 3;

}  // namespace

std::vector<ListRow> ChartRows(const std::vector<ChartFigure>& figures) {
  std::vector<ListRow> rows;
  rows.reserve(figures.size());
  for (const ChartFigure& figure : figures) {
    // The longest finite result, such as -1.7976931348623157e+308, takes 24 characters plus the
    // terminator.
    char value[32];
    // As many digits as read back to the same double.
    std::snprintf(value, sizeof value, "%.17g", figure.value);
    ListRow row;
    row.cells = {figure.label, value, figure.text};
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<ChartFigure> ChartFigures(const std::vector<ListRow>& rows) {
  std::vector<ChartFigure> figures;
  figures.reserve(rows.size());
  for (const ListRow& row : rows) {
    if (row.cells.size() != kCells) continue;
    const std::string& text = row.cells[kValueCell];
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole cell must parse: "12x" stops at the x and its row is dropped, as is one with an
    // empty value.
    if (error != std::errc() || end != text.data() + text.size()) continue;
    figures.push_back({row.cells[kLabelCell], value, row.cells[kTextCell]});
  }
  return figures;
}

void InstallChartOutput(ChartOutput* output) {
  installed_output = output;
}

ChartOutput* CurrentChartOutput() {
  return installed_output;
}

}  // namespace songloft::platform
