// The seam between the lists and the update forms.
#include <gtest/gtest.h>

#include "app/browse/UpdateFormSeam.h"
#include "platform/GlobalRequest.h"

namespace songloft::app {
namespace {

// Checks the two registries through which lists reach other procedures: update forms found by file
// and called procedures found by name. One probe serves both, leaving the global request it saw in
// request_seen; tests that expect nothing to run set that to -1 first. Registrations outlast a
// test, so each is withdrawn at the end by registering null.
int request_seen = -1;

void CompletingForm() {
  // The request is noted before it is cleared; the other way round the probe would see None each
  // time.
  request_seen = platform::GlobalRequest();
  platform::SetGlobalRequest(platform::Request::None);
  platform::SetGlobalResponse(platform::Response::Completed);
}

TEST(UpdateFormSeam, RegisteredFormRunsOnTheCallerWithTheRequestTheCallerSet) {
  RegisterUpdateForm(CatalogueFileId::kTracks, &CompletingForm);
  EXPECT_TRUE(HasUpdateForm(CatalogueFileId::kTracks));
  EXPECT_FALSE(HasUpdateForm(CatalogueFileId::kPerformers));
  platform::SetGlobalRequest(platform::Request::Change);
  EXPECT_TRUE(RunUpdateForm(CatalogueFileId::kTracks));
  EXPECT_EQ(request_seen, platform::Request::Change);
  EXPECT_EQ(platform::GlobalResponse(), platform::Response::Completed);
  RegisterUpdateForm(CatalogueFileId::kTracks, nullptr);
  EXPECT_FALSE(HasUpdateForm(CatalogueFileId::kTracks));
}

TEST(UpdateFormSeam, FileWithoutFormRunsNothingAndAnswersCancelled) {
  request_seen = -1;
  platform::SetGlobalRequest(platform::Request::Insert);
  // Starting from Completed shows that the Cancelled expected below was set by RunUpdateForm and
  // not left over.
  platform::SetGlobalResponse(platform::Response::Completed);
  EXPECT_FALSE(RunUpdateForm(CatalogueFileId::kPerformers));
  EXPECT_EQ(request_seen, -1);
  EXPECT_EQ(platform::GlobalRequest(), platform::Request::None);
  EXPECT_EQ(platform::GlobalResponse(), platform::Response::Cancelled);
}

TEST(UpdateFormSeam, CalledProceduresAreFoundByTheirNameAlone) {
  request_seen = -1;
  RegisterCalledProcedure("BROWSEPER:REFERENCE", &CompletingForm);
  EXPECT_TRUE(HasCalledProcedure("BROWSEPER:REFERENCE"));
  EXPECT_FALSE(HasCalledProcedure("BROWSETRA:REFERENCE"));
  EXPECT_FALSE(RunCalledProcedure("BROWSETRA:REFERENCE"));
  EXPECT_EQ(request_seen, -1);
  // The probe clears the request when it runs, so Select has to be set before the call.
  platform::SetGlobalRequest(platform::Request::Select);
  EXPECT_TRUE(RunCalledProcedure("BROWSEPER:REFERENCE"));
  EXPECT_EQ(request_seen, platform::Request::Select);
  RegisterCalledProcedure("BROWSEPER:REFERENCE", nullptr);
  EXPECT_FALSE(HasCalledProcedure("BROWSEPER:REFERENCE"));
}

}  // namespace
}  // namespace songloft::app
