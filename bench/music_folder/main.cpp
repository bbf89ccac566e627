// Reads a generated folder of music files (albums of ten tracks, FLAC, Ogg
// Vorbis and MP3 in turn, one damaged file in each hundred) as the import
// window does, a step at a time, and prints the files read per second and
// the peak memory of the reading, for a tenth of the files and for all.
//   music_folder [--files N] [--dir DIR] [--keep]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/music/MusicFolder.h"
#include "bench/support/Memory.h"
#include "support/MusicFixture.h"

namespace fs = std::filesystem;
using namespace songloft;

namespace {

// One tone of each kind is made and then copied for every track, so the costly encoding is done
// three times however many files are asked for.
bool MakeFolder(const fs::path& folder, std::size_t files) {
  const char* kinds[] = {".flac", ".ogg", ".mp3"};
  fs::create_directories(folder);
  for (const char* kind : kinds) {
    if (!app::testing::MakeTone(folder / (std::string("tone") + kind), 1)) return false;
  }
  for (std::size_t i = 0; i < files; ++i) {
    const std::size_t album = i / 10;
    // The kind goes by album, not by track: file 25 is in album 2, an .mp3, as track5 with the
    // track number 6.
    const char* kind = kinds[album % 3];
    const fs::path dir = folder / ("album" + std::to_string(album));
    fs::create_directories(dir);
    const fs::path file = dir / ("track" + std::to_string(i % 10) + kind);
    // Files 99, 199, 299 and so on hold plain text under a music file's name, and get no tags;
    // with fewer than 100 files there are none.
    if (i % 100 == 99) {
      std::ofstream(file) << "damaged";
      continue;
    }
    // Overwriting lets a folder left by --keep be filled again.
    fs::copy_file(folder / (std::string("tone") + kind), file,
                  fs::copy_options::overwrite_existing);
    if (!app::testing::WriteTags(file, {{"ALBUM", "Album " + std::to_string(album)},
                                        {"ALBUMARTIST", "Artist " + std::to_string(album % 50)},
                                        {"ARTIST", "Guest " + std::to_string(i % 7)},
                                        {"TRACKNUMBER", std::to_string(i % 10 + 1)},
                                        {"TITLE", "Track " + std::to_string(i)},
                                        {"GENRE", "Jazz"}})) {
      return false;
    }
  }
  // The tones lie in the folder that is about to be read, so they must go or they would be there
  // beside the tracks.
  for (const char* kind : kinds) fs::remove(folder / (std::string("tone") + kind));
  return true;
}

void Read(const fs::path& folder, std::size_t files) {
  // The peak is reset before the starting size is taken, so that their difference belongs to this
  // reading alone.
  bench::ResetPeakResident();
  const long before = bench::StatusKib("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  app::music::MusicFolderReader reader(folder);
  while (reader.Step(8)) {
  }
  // Collecting the albums counts in both the time and the peak, which is read while the reader and
  // the albums are still held.
  const app::exchange::ExchangeCatalogue albums = reader.Albums();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak = bench::StatusKib("VmHWM");
  std::printf(
      "%8zu files  %6zu albums  %5zu unread  %8.0f files/s  peak %.1f MiB (%.1f MiB above the "
      "start)\n",
      files, albums.size(), reader.Unread().size(), static_cast<double>(reader.Done()) / seconds,
      bench::Mib(peak), bench::Mib(peak - before));
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t files = 10000;
  fs::path dir = fs::current_path() / "music_folder_bench";
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) {
      files = std::strtoul(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      dir = argv[++i];
    } else if (std::strcmp(argv[i], "--keep") == 0) {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: music_folder [--files N] [--dir DIR] [--keep]\n");
      return 2;
    }
  }
  // At least one file, even when fewer than ten are asked for: 10000 gives 1000, and 5 gives 1.
  const std::size_t tenth = std::max<std::size_t>(1, files / 10);
  std::printf("Making %zu and %zu files in %s ...\n", tenth, files, dir.c_str());
  if (!MakeFolder(dir / "tenth", tenth) || !MakeFolder(dir / "all", files)) {
    std::fprintf(stderr, "cannot make the music files (is sox installed?)\n");
    return 1;
  }
  // The smaller folder comes first, since memory the process keeps after the large reading would
  // raise the starting size of a later one.
  Read(dir / "tenth", tenth);
  Read(dir / "all", files);
  if (!keep) fs::remove_all(dir);
  return 0;
}
