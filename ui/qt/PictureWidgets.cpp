// Pictures (a stored report page or an image file, fitted or at full size
// in a scrolled area) and the click regions laid over them.
#include "ui/qt/ControlKinds.h"

#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <string>

#include "platform/Events.h"
#include "platform/ReportPage.h"
#include "platform/Runtime.h"
#include "ui/qt/ReportRenderer.h"

namespace songloft::ui {

using platform::ControlKind;
using platform::ControlState;
using platform::Property;

namespace {

// A picture: a page of the page store by its page list name, else an image
// file; a name that is neither shows nothing. A picture with scroll bars
// shows its page at full size in a scrolled area; any other is fitted to
// its frame, keeping the page's or the image's proportions. A file is read
// again when it changed under the same name (a cover replaced).
class PictureLabel : public QLabel {
 public:
  PictureLabel(QWidget* parent, bool scaled) : QLabel(parent), scaled_(scaled) {
    setAlignment(Qt::AlignCenter);
  }

  void Show(const std::string& name) {
    const FileStamp stamp = StampOf(name);
    if (name == name_ && stamp == stamp_ && !pixmap().isNull()) return;
    name_ = name;
    stamp_ = stamp;
    image_ = QImage();
    Render();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    if (fitted_) Render();
  }

 private:
  void Render() {
    fitted_ = false;
    if (name_.empty()) {
      setPixmap(QPixmap());
      return;
    }
    if (platform::PageStore::Instance().Find(name_) != nullptr) {
      fitted_ = true;
      setPixmap(QPixmap::fromImage(RenderStoredPageToFit(name_, size())));
      return;
    }
    if (image_.isNull()) image_ = ReadImage(name_);
    if (!scaled_ || image_.isNull()) {
      setPixmap(QPixmap::fromImage(image_));
      return;
    }
    fitted_ = true;
    setPixmap(
        QPixmap::fromImage(image_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  }

  struct FileStamp {
    QDateTime modified;
    qint64 size = -1;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp StampOf(const std::string& name) {
    const QFileInfo file(QString::fromStdString(name));
    return file.exists() ? FileStamp{file.lastModified(), file.size()} : FileStamp{};
  }

  // Turned as the image says, and held to what a large photograph needs.
  static QImage ReadImage(const std::string& name) {
    constexpr int kAllocationMegabytes = 256;
    QImageReader reader(QString::fromStdString(name));
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationMegabytes);
    return reader.read();
  }

  bool scaled_;
  bool fitted_ = false;
  std::string name_;
  FileStamp stamp_;
  QImage image_;  // the file's, at its own size
};

class ZoomedPicture : public QScrollArea {
 public:
  explicit ZoomedPicture(QWidget* parent) : QScrollArea(parent), label_(new QLabel) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setWidget(label_);
  }

  void Show(const std::string& name) {
    if (name == name_) return;
    name_ = name;
    QImage image;
    if (platform::PageStore::Instance().Find(name) != nullptr) {
      image = RenderStoredPage(name, kZoomedPercent);
    } else if (!name.empty()) {
      image.load(QString::fromStdString(name));
    }
    label_->setPixmap(QPixmap::fromImage(image));
    label_->adjustSize();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
  }

 private:
  static constexpr int kZoomedPercent = 100;
  QLabel* label_;
  std::string name_;
};

class RegionClicks : public QObject {
 public:
  RegionClicks(platform::Runtime& runtime, QObject* parent) : QObject(parent), runtime_(runtime) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* widget = static_cast<QWidget*>(watched);
      const auto* mouse = static_cast<QMouseEvent*>(event);
      runtime_.PressControl(WindowOf(widget), FieldOf(widget),
                            mouse->button() == Qt::RightButton ? platform::MouseKey::Right
                                                               : platform::MouseKey::Left);
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  platform::Runtime& runtime_;
};

}  // namespace

QWidget* MakeImage(const ControlContext& context) {
  if (context.definition.horizontal_scroll || context.definition.vertical_scroll) {
    auto* zoomed = new ZoomedPicture(context.parent);
    Identify(zoomed, context);
    return zoomed;
  }
  auto* image = new PictureLabel(context.parent, context.definition.width != platform::DefaultSize);
  Identify(image, context);
  return image;
}

void SyncImage(QWidget* widget, const ControlState& state) {
  if (auto* zoomed = dynamic_cast<ZoomedPicture*>(widget)) {
    zoomed->Show(state.Text());
  } else if (auto* image = dynamic_cast<PictureLabel*>(widget)) {
    image->Show(state.Text());
  }
}

QWidget* MakeRegion(const ControlContext& context) {
  auto* region = new QWidget(context.parent);
  Identify(region, context);
  region->installEventFilter(new RegionClicks(context.runtime, region));
  return region;
}

// A disabled region lets clicks through to what lies under it, as if it
// were not there (regions of page sets overlap).
void SyncRegion(QWidget* widget, const ControlState& state) {
  widget->setAttribute(Qt::WA_TransparentForMouseEvents, !state.Enabled());
}

}  // namespace songloft::ui
