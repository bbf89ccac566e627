// What the exchange tests share: catalogues made from the demo generator,
// files written and read whole, the three catalogue files checked by the
// pagefile tool, and the exchange procedures started as the frame starts
// them, with their file dialogs answered.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/exchange/ExchangeCatalogue.h"
#include "platform/Runtime.h"
#include "support/CatalogueFixture.h"

namespace songloft::app::exchange::testing {

// The demo generator's catalogue of `count` recordings, as an exchange
// holds it.
ExchangeCatalogue DemoExchange(int32_t count, uint64_t seed = 7);

std::string ReadWhole(const std::filesystem::path& path);
void WriteWhole(const std::filesystem::path& path, const std::string& text);

// The catalogue of the current directory as the JSON export writes it.
std::string CurrentCatalogueJson();

// Whether `pagefile check` finds each of the three files sound.
bool CatalogueFilesSound();

class ExchangeTest : public app::testing::ProcedureTest {
 protected:
  // Writes `count` demo recordings into the current directory's files.
  void WriteDemo(int32_t count, uint64_t seed = 7);
  // Makes `folder` (created) the data folder, with its transaction file.
  void UseDataFolder(const std::filesystem::path& folder);

  // Starts the procedure on its own thread, with the file dialog answered
  // by `path` (nothing: cancelled) and `filter`, and waits until it is idle.
  void Start(void (*procedure)(), std::optional<std::string> path, int filter = 0);
  // Answers the boxes shown until the procedure ends.
  void FinishProcedure();
  platform::WindowId ImportWindow();
  std::vector<std::string> UnreadRows(platform::WindowId window);
  std::string Text(platform::WindowId window, int field);
};

}  // namespace songloft::app::exchange::testing
