// The estimated measure and the installed report services.
#include "platform/ReportServices.h"

#include <atomic>
#include <cmath>

namespace songloft::platform {

namespace {

// Atomic because the services may be installed on one thread while procedure threads read them.
std::atomic<const ReportMeasure*> installed_measure{nullptr};
std::atomic<ReportPrinter*> installed_printer{nullptr};

// One em in thousandths of an inch: 10 points give 10 * 1000 / 72, about 138.9. It stays a double
// so that callers round only once.
double EmWidth(const ReportFont& font) {
  return static_cast<double>(font.points) * kThousandthsPerInch / kPointsPerInch;
}

// Rough advance of a sans-serif letter, in ems.
double CharacterEms(unsigned char character) {
  if (character == ' ') return 0.28;
  if (character >= 'A' && character <= 'Z') return 0.67;
  if (character >= '0' && character <= '9') return 0.56;
  if (character == 'i' || character == 'l' || character == '.' || character == ',' ||
      character == ':' || character == '\'' || character == '|')
    return 0.25;
  return 0.52;
}

}  // namespace

// For 10 points, 138.9 * 150 / 100 is 208.3, which rounds to 208.
int32_t ReportMeasure::LineHeight(const ReportFont& font) const {
  return static_cast<int32_t>(std::lround(EmWidth(font) * kLineHeightPerCent / 100));
}

// The ems are summed first and rounded once, so a long line does not gather an error per letter.
// "Hi" at 10 points is 0.67 + 0.25 = 0.92 em, or 128; bold makes it 138. The widths of two pieces
// may therefore differ slightly from the width of the whole.
int32_t EstimatedMeasure::TextWidth(const ReportFont& font, std::string_view text) const {
  double ems = 0;
  for (char character : text) ems += CharacterEms(static_cast<unsigned char>(character));
  if (font.bold) ems *= 1.08;
  return static_cast<int32_t>(std::lround(ems * EmWidth(font)));
}

void InstallReportServices(const ReportMeasure* measure, ReportPrinter* printer) {
  installed_measure.store(measure);
  installed_printer.store(printer);
}

// The fallback is a static object, so the returned reference stays good after the call. An
// installed measure must outlive its use by the caller.
const ReportMeasure& CurrentReportMeasure() {
  static const EstimatedMeasure estimate;
  const ReportMeasure* measure = installed_measure.load();
  return measure != nullptr ? *measure : estimate;
}

// Null when no printer is installed, so test it before calling PrintPages.
ReportPrinter* CurrentReportPrinter() {
  return installed_printer.load();
}

}  // namespace songloft::platform
