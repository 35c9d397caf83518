#include "common/image/image_decode.h"

#include <QByteArray>
#include <QIODevice>
#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// Qt refuses to allocate more than this for one decoded image, as a second guard for formats
// whose header does not tell the size: the pixel limit at 8 bytes a pixel, the deepest format
// Qt decodes to (16 bits a channel).
constexpr int allocation_limit_mib = int(max_image_pixels * 8 / (1024 * 1024));

// How much the JPEG decoder gets per read. Small, so that a picture whose few bytes cost much
// work (one scan of a progressive JPEG can be a few dozen bytes) is asked about stopping often.
// Qt's JPEG reader takes short reads as they come; its PNG reader needs every read filled.
constexpr qint64 jpeg_read_piece = 64;

// The encoded picture as a device that reads nothing once its owner has stopped. A QBuffer
// would not do: Qt's JPEG reader takes a QBuffer's whole content at once and never reads again.
class StoppableSource : public QIODevice {
  public:
    StoppableSource(const std::string& bytes, const StopCheck& stop) : bytes_(bytes), stop_(stop) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return qint64(bytes_.size()); }
    bool stopped() const { return stopped_; }
    // Hands out at most `piece` bytes per read from now on.
    void read_in_pieces(qint64 piece) { piece_ = piece; }

  protected:
    qint64 readData(char* data, qint64 max) override {
        if (stop_ && stop_()) {
            stopped_ = true;
            return -1;
        }
        const qint64 left = std::max<qint64>(0, size() - pos());
        const qint64 count = std::min({max, left, piece_});
        if (count > 0) {
            std::memcpy(data, bytes_.data() + pos(), std::size_t(count));
        }
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    const std::string& bytes_;
    const StopCheck& stop_;
    qint64 piece_ = std::numeric_limits<qint64>::max();
    bool stopped_ = false;
};

}  // namespace

QImage decode_image(const std::string& bytes, const StopCheck& stop) {
    // A process-wide setting: set once, so decodes on several threads never race on it.
    static std::once_flag limit_set;
    std::call_once(limit_set, [] { QImageReader::setAllocationLimit(allocation_limit_mib); });

    StoppableSource source(bytes, stop);
    QImageReader reader(&source);
    // Reads the header only; a picture declaring too many pixels is refused before decoding.
    const QSize declared = reader.size();
    if (declared.isValid() &&
        std::int64_t(declared.width()) * declared.height() > max_image_pixels) {
        throw ImageError("image of " + std::to_string(declared.width()) + " by " +
                         std::to_string(declared.height()) + " pixels has more than " +
                         std::to_string(max_image_pixels) + " pixels");
    }
    // The resize's weights and its intermediate plane grow with the longer side: a sliver of a
    // million pixels' length would cost far more than its pixel count says.
    if (declared.isValid() && std::max(declared.width(), declared.height()) > max_image_side) {
        throw ImageError("image of " + std::to_string(declared.width()) + " by " +
                         std::to_string(declared.height()) + " pixels is longer than " +
                         std::to_string(max_image_side) + " pixels on a side");
    }
    if (reader.format() == "jpeg" || reader.format() == "jpg") {
        source.read_in_pieces(jpeg_read_piece);
    }
    QImage image = reader.read();
    if (source.stopped() || (stop && stop())) {
        throw DecodeCancelled();
    }
    if (image.isNull()) {
        throw ImageError("cannot decode the response as an image: " +
                         reader.errorString().toStdString());
    }
    return image;
}
