#include "common/image/image_decode.h"

#include <QByteArray>
#include <QIODevice>
#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "common/image/png_chunks.h"

namespace {

// Qt refuses to allocate more than this for one decoded image, as a second guard behind the
// header's check: the pixel limit at 8 bytes a pixel, the deepest format Qt decodes a PNG to
// (16 bits a channel).
constexpr int allocation_limit_mib = int(max_image_pixels * 8 / (1024 * 1024));

// The encoded picture as a device that reads nothing once its owner has stopped: libpng asks
// for a chunk header or at most 8 KiB of image data at a time, and each read asks `stop` first.
class StoppableSource : public QIODevice {
  public:
    StoppableSource(const std::string& bytes, const StopCheck& stop) : bytes_(bytes), stop_(stop) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return qint64(bytes_.size()); }
    bool stopped() const { return stopped_; }

  protected:
    qint64 readData(char* data, qint64 max) override {
        if (stop_ && stop_()) {
            stopped_ = true;
            return -1;
        }
        const qint64 left = std::max<qint64>(0, size() - pos());
        const qint64 count = std::min(max, left);
        if (count > 0) {
            std::memcpy(data, bytes_.data() + pos(), std::size_t(count));
        }
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    const std::string& bytes_;
    const StopCheck& stop_;
    bool stopped_ = false;
};

}  // namespace

QImage decode_image(const std::string& bytes, const StopCheck& stop) {
    // A process-wide setting: set once, so decodes on several threads never race on it.
    static std::once_flag limit_set;
    std::call_once(limit_set, [] { QImageReader::setAllocationLimit(allocation_limit_mib); });

    const DrawnPng png = drawn_png(bytes);
    StoppableSource source(png.bytes, stop);
    // PNG and nothing else, whatever the content looks like to Qt's other readers.
    QImageReader reader(&source, "png");
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (source.stopped() || (stop && stop())) {
        throw DecodeCancelled();
    }
    if (image.isNull()) {
        throw ImageError("cannot decode the response as an image: " +
                         reader.errorString().toStdString());
    }
    if (image.size() != QSize(png.width, png.height)) {
        throw ImageError(
            "cannot decode the response as an image: decoded size differs from "
            "the PNG header's");
    }
    return image;
}
