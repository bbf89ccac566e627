// Images made at test time (see CoverImages.h).
#include "support/CoverImages.h"

#include <QBuffer>
#include <QImage>

#include <string_view>

namespace songloft::app::testing {
namespace {

// Makes cover images in memory, either encoded by Qt or put together as PNG chunks by hand.
// PutChunk writes length, type, data and checksum in the order PNG asks for: the length counts the
// data alone, while the CRC covers type and data.
uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFU;
  for (char c : bytes) {
    crc ^= static_cast<uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

void PutBigEndian(std::string& out, uint32_t value) {
  // The highest byte goes first, as PNG requires: 20000 becomes 00 00 4E 20.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void PutChunk(std::string& out, std::string_view type, std::string_view data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type) + std::string(data);
  out += body;
  PutBigEndian(out, Crc32(body));
}

}  // namespace

std::string EncodedImage(int width, int height, const char* format, uint32_t rgb) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor::fromRgb(rgb));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // An empty result tells the caller that Qt could not encode the format.
  if (!image.save(&buffer, format)) return {};
  return bytes.toStdString();
}

std::string PngHeaderOnly(uint32_t width, uint32_t height) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  PutBigEndian(header, width);
  PutBigEndian(header, height);
  // The length is given because the zero bytes would otherwise end the string early.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));  // no rows
  PutChunk(png, "IEND", "");
  return png;
}

}  // namespace songloft::app::testing
