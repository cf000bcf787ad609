#include "platform/pictures/Pictures.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
// After jpeglib.h, which it needs
#include <jerror.h>

namespace plat {

namespace {

// libjpeg reports through these callbacks; error_exit jumps back into decodeInto so that
// neither exit() nor a C++ exception ever runs through libjpeg's frames.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr info)
{
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->message);
  std::longjmp(manager->jump, 1);
}

// Level -1 is a warning about damaged data (a file cut short is padded with grey). Such a picture
// is refused anyway, so decoding stops at once instead of working through the rest.
void emitMessage(j_common_ptr info, int level)
{
  if (level < 0)
    errorExit(info);
}

void outputMessage(j_common_ptr) {}

JpegLimits& limits()
{
  static JpegLimits current;
  return current;
}

// Called by libjpeg as it works through the file, scan by scan: the place to stop a picture
// whose scans would keep the window busy for many seconds.
struct Progress {
  jpeg_progress_mgr base;
  JpegLimits limits;
};

void monitorProgress(j_common_ptr common)
{
  if (!common->is_decompressor)
    return;
  auto* info = reinterpret_cast<j_decompress_ptr>(common);
  const auto* progress = reinterpret_cast<const Progress*>(common->progress);
  auto* manager = reinterpret_cast<ErrorManager*>(common->err);
  const qint64 scans = info->input_scan_number;
  if (scans > progress->limits.scans) {
    std::snprintf(manager->message, sizeof manager->message, "扫描次数超过 %d 次", progress->limits.scans);
    std::longjmp(manager->jump, 1);
  }
  if (scans * info->image_width * info->image_height > progress->limits.work) {
    std::snprintf(manager->message, sizeof manager->message, "解码所需的工作量超过上限");
    std::longjmp(manager->jump, 1);
  }
}

unsigned char cmykChannel(int colour, int black, bool inverted)
{
  // Adobe writes CMYK inverted, which is how libjpeg hands it out for such files.
  if (inverted)
    return static_cast<unsigned char>(colour * black / 255);
  return static_cast<unsigned char>((255 - colour) * (255 - black) / 255);
}

// The smallest of libjpeg's scales M/8 whose output still covers the picture scaled to fit the
// bound, so the picture loses nothing where it is shown.
unsigned int scaleFor(JDIMENSION width, JDIMENSION height, QSize bound)
{
  if (bound.isEmpty())
    return 8;
  const QSize shown =
      QSize(static_cast<int>(width), static_cast<int>(height)).scaled(bound, Qt::KeepAspectRatio);
  for (unsigned int eighths = 1; eighths < 8; ++eighths) {
    const JDIMENSION outWidth = (width * eighths + 7) / 8;
    const JDIMENSION outHeight = (height * eighths + 7) / 8;
    if (outWidth >= static_cast<JDIMENSION>(shown.width()) &&
        outHeight >= static_cast<JDIMENSION>(shown.height()))
      return eighths;
  }
  return 8;
}

struct Decoded {
  QImage image;
  JDIMENSION width = 0; // of the picture in the file, known once the header was read
  JDIMENSION height = 0;
};

// Its own frame holds only C objects: a longjmp back to it skips no destructor.
bool decodeInto(const unsigned char* data, unsigned long size, QSize bound, Decoded* out,
                ErrorManager* manager, Progress* progress)
{
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&manager->base);
  manager->base.error_exit = errorExit;
  manager->base.emit_message = emitMessage;
  manager->base.output_message = outputMessage;
  manager->message[0] = '\0';

  if (setjmp(manager->jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }

  jpeg_create_decompress(&info);
  progress->base.progress_monitor = monitorProgress;
  info.progress = &progress->base;
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);
  out->width = info.image_width;
  out->height = info.image_height;
  if (static_cast<qint64>(info.image_width) * info.image_height > kMaxPicturePixels) {
    jpeg_destroy_decompress(&info);
    return false;
  }

  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  info.scale_num = scaleFor(info.image_width, info.image_height, bound);
  info.scale_denom = 8;
  jpeg_start_decompress(&info);

  QImage& image = out->image;
  image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                 cmyk ? QImage::Format_RGB32 : QImage::Format_RGB888);
  if (image.isNull()) {
    std::snprintf(manager->message, sizeof manager->message, "内存不足");
    jpeg_destroy_decompress(&info);
    return false;
  }

  JSAMPARRAY buffer = nullptr;
  if (cmyk)
    buffer = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                       info.output_width * 4, 1);
  const bool inverted = info.saw_Adobe_marker;

  while (info.output_scanline < info.output_height) {
    const int line = static_cast<int>(info.output_scanline);
    JSAMPROW row = cmyk ? buffer[0] : image.scanLine(line);
    jpeg_read_scanlines(&info, &row, 1);
    if (cmyk) {
      auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(line));
      for (JDIMENSION x = 0; x < info.output_width; ++x) {
        const unsigned char* p = row + 4 * x;
        pixels[x] = qRgb(cmykChannel(p[0], p[3], inverted), cmykChannel(p[1], p[3], inverted),
                         cmykChannel(p[2], p[3], inverted));
      }
    }
  }

  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

} // namespace

QImage decodeJpeg(const QByteArray& bytes, QSize bound)
{
  ErrorManager manager;
  Progress progress{};
  progress.limits = limits();
  Decoded decoded;
  if (decodeInto(reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()), bound, &decoded, &manager, &progress))
    return decoded.image;
  checkPictureSize(decoded.width, decoded.height);
  // libjpeg speaks English: its words go to the details
  const QString detail = QString::fromLocal8Bit(manager.message);
  if (manager.base.msg_code == JERR_NO_SOI)
    throw PictureError(QStringLiteral("不是有效的 JPEG 图片"), detail);
  throw PictureError(QStringLiteral("JPEG 图片已损坏或无法解码"), detail);
}

JpegLimits jpegLimits()
{
  return limits();
}

void setJpegLimits(const JpegLimits& next)
{
  limits() = next;
}

} // namespace plat
