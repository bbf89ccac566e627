// The print preview drawn by the Qt view and resized or maximised: the page
// alone fills the window's height, the facing pair its width where that is
// the narrower room, both drawn again at the new size, and the zoomed page
// takes the whole window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>
#include <string>

#include "app/reports/ReportPreview.h"
#include "platform/ReportPage.h"
#include "platform/Runtime.h"
#include "platform/Window.h"
#include "support/QtTestApplication.h"
#include "ui/qt/QtView.h"

namespace songloft::app {
namespace {

using platform::Property;

class PreviewView : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = ui::StartQtView();
    for (int page = 0; page < 3; ++page) {
      platform::PagePicture picture;
      platform::DrawOperation box;
      box.kind = platform::DrawKind::Box;
      box.x = 100, box.y = 100, box.width = 1000, box.height = 1000;
      picture.operations.push_back(box);
      pages_.Append(platform::PageStore::Instance().Add(picture));
    }
    ASSERT_TRUE(platform::StartProcedure([this] { REPORTPREVIEW(pages_); },
                                         platform::Runtime::MinimumStackBytes));
    ASSERT_TRUE(ui::ProcessEventsUntil([this] {
      id_ = platform::Runtime::Current().FindOpenWindow(kPreviewLabel);
      return id_ != 0 && view_->ControlWidget(id_, preview::ZoomPicture) != nullptr &&
             platform::Runtime::Current().Idle();
    }));
    window_ = view_->WindowWidget(id_);
    surface_ = view_->ControlWidget(id_, preview::CentreFrame)->parentWidget();
    window_->show();
    // Shown, with the first page drawn.
    ASSERT_TRUE(ui::ProcessEventsUntil([this] {
      return platform::Runtime::Current().Idle() && !Drawn(preview::CentrePicture).isEmpty();
    }));
  }
  void TearDown() override { ui::EndQtView(view_); }

  QRect At(int field) const { return view_->ControlWidget(id_, field)->geometry(); }
  // The zoomed page is a label inside a scroll area.
  QSize Drawn(int field) const {
    QWidget* widget = view_->ControlWidget(id_, field);
    auto* label = qobject_cast<QLabel*>(widget);
    if (label == nullptr) label = widget->findChild<QLabel*>();
    return label == nullptr ? QSize() : label->pixmap().size();
  }
  // The view draws a page shown after the procedure is idle again: `shown`
  // is the picture to wait for.
  void Choose(int item, int shown) {
    platform::Runtime::Current().ChooseMenuItem(id_, item);
    ASSERT_TRUE(ui::ProcessEventsUntil([&] {
      return platform::Runtime::Current().Idle() && !view_->ControlWidget(id_, shown)->isHidden() &&
             !Drawn(shown).isEmpty();
    }));
  }
  void Resize(QSize size) {
    window_->resize(size);
    ASSERT_TRUE(ui::ProcessEventsUntil(
        [&] { return window_->size() == size && platform::Runtime::Current().Idle(); }));
  }

  ui::QtView* view_ = nullptr;
  platform::PageList pages_;
  platform::WindowId id_ = 0;
  QWidget* window_ = nullptr;
  QWidget* surface_ = nullptr;
  QSize defined_;
};

TEST_F(PreviewView, APageFitsTheResizedWindowsHeightAndAFacingPairItsWidth) {
  defined_ = surface_->size();
  const QRect centre = At(preview::CentrePicture);
  const QSize drawn = Drawn(preview::CentrePicture);
  const int top = centre.top();
  const int below = defined_.height() - centre.bottom();

  // Wide: the page alone is as tall as the window allows, in the middle.
  Resize(window_->size() + QSize(900, 500));
  const QRect single = At(preview::CentrePicture);
  EXPECT_EQ(single.top(), top);
  EXPECT_NEAR(surface_->height() - single.bottom(), below, 1);
  EXPECT_NEAR(single.center().x(), surface_->width() / 2, centre.width() / 10);
  EXPECT_NEAR(single.width() * centre.height(), single.height() * centre.width(),
              centre.height() * 2);  // the defined proportions
  EXPECT_GT(Drawn(preview::CentrePicture).height(), drawn.height() * 2);
  EXPECT_EQ(At(preview::CentreFrame), single);
  EXPECT_EQ(At(preview::CentreRegion), single);

  // Facing pages in the same window: each as tall as the window allows.
  Choose(preview::FacingPages, preview::RightPicture);
  const QRect left = At(preview::LeftPicture), right = At(preview::RightPicture);
  EXPECT_EQ(left.top(), top);
  EXPECT_NEAR(right.width(), left.width(), 1);
  EXPECT_EQ(right.height(), left.height());
  EXPECT_NEAR(left.height(), single.height(), 1);
  EXPECT_GT(right.left(), left.right());
  EXPECT_EQ(Drawn(preview::RightPicture), Drawn(preview::CentrePicture));
  // The first page stands alone on the right; the next two keep the places.
  Choose(preview::NextPage, preview::LeftPicture);
  EXPECT_EQ(At(preview::LeftPicture), left);
  EXPECT_EQ(At(preview::RightPicture), right);

  // Narrow and tall: the pair fits the width, with the defined margins.
  Resize(QSize(window_->width() - 700, window_->height()));
  const QRect narrow_left = At(preview::LeftPicture), narrow_right = At(preview::RightPicture);
  EXPECT_LT(narrow_left.height(), single.height());
  EXPECT_GT(narrow_left.height(), centre.height());
  EXPECT_NEAR(narrow_left.left(), surface_->width() - 1 - narrow_right.right(), 2);
  EXPECT_LE(narrow_right.right(), surface_->width());

  // Zoomed: the page takes the whole window.
  Choose(preview::Zoom, preview::ZoomPicture);
  EXPECT_EQ(At(preview::ZoomPicture), QRect(QPoint(0, 0), surface_->size()));
}

}  // namespace
}  // namespace songloft::app
