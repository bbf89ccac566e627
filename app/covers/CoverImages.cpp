// Checking an image through Qt's image plugins (see CoverFiles.h).
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "app/covers/CoverFiles.h"

namespace songloft::app::covers {
namespace {

// Judges whether a string of bytes can serve as a cover, in steps of rising cost: file size,
// format, pixel size from the header, then a full decode. A refusal writes its sentence and
// returns at once, so the decode runs only for an image that passed the cheaper steps. The table
// pairs the reader's format names with file extensions and doubles as the list of accepted
// formats.
struct Format {
  const char* qt;
  const char* extension;
};
constexpr Format kFormats[] = {{"jpeg", "jpg"}, {"png", "png"}, {"gif", "gif"}, {"bmp", "bmp"}};

}  // namespace

bool CheckImage(const std::string& bytes, std::string& extension, std::string& error) {
  if (bytes.size() > kLargestCoverBytes) {
    error = "The image is " + std::to_string(bytes.size() / (1024 * 1024)) +
            " MB, more than a cover may be (" + std::to_string(kLargestCoverBytes / (1024 * 1024)) +
            " MB).";
    return false;
  }
  // fromRawData makes no copy, so the bytes must stay unchanged while buffer and reader use them.
  const QByteArray data =
      QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QByteArray format = reader.format();
  // Cleared first, so that a value left by the caller cannot pass for a match below.
  extension.clear();
  for (const Format& known : kFormats) {
    if (format == known.qt) extension = known.extension;
  }
  if (extension.empty()) {
    error = "The file is no JPEG, PNG, GIF or BMP image.";
    return false;
  }
  // The size comes from the image's header: a larger one is never decoded.
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) {
    error = "The image does not say its size.";
    return false;
  }
  if (size.width() > kLargestCoverSide || size.height() > kLargestCoverSide) {
    error = "The image is " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
            " pixels, more than a cover may be (" + std::to_string(kLargestCoverSide) + " x " +
            std::to_string(kLargestCoverSide) + ").";
    return false;
  }
  // Held to what an image of the largest sides needs, whatever the header said.
  reader.setAllocationLimit(kLargestCoverSide * kLargestCoverSide * 4 / (1024 * 1024) + 1);
  // The pixels are dropped again; decoding proves that the image data is readable beyond its
  // header.
  const QImage image = reader.read();
  if (image.isNull()) {
    error = "The image cannot be read: " + reader.errorString().toStdString() + ".";
    return false;
  }
  return true;
}

}  // namespace songloft::app::covers
