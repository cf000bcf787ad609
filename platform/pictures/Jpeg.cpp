#include "platform/pictures/Pictures.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace plat {

namespace {

// libjpeg reports through these callbacks; error_exit jumps back into decodeInto so that
// neither exit() nor a C++ exception ever runs through libjpeg's frames.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  int warnings;
  char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr info)
{
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->message);
  std::longjmp(manager->jump, 1);
}

void emitMessage(j_common_ptr info, int level)
{
  // Level -1 is a warning about damaged data (a file cut short is padded with grey).
  if (level >= 0)
    return;
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  if (manager->warnings++ == 0)
    (*info->err->format_message)(info, manager->message);
}

void outputMessage(j_common_ptr)
{
}

unsigned char cmykChannel(int colour, int black, bool inverted)
{
  // Adobe writes CMYK inverted, which is how libjpeg hands it out for such files.
  if (inverted)
    return static_cast<unsigned char>(colour * black / 255);
  return static_cast<unsigned char>((255 - colour) * (255 - black) / 255);
}

// Holds only C objects: everything between setjmp and a longjmp is plain data.
bool decodeInto(const unsigned char* data, unsigned long size, QImage* image, ErrorManager* manager)
{
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&manager->base);
  manager->base.error_exit = errorExit;
  manager->base.emit_message = emitMessage;
  manager->base.output_message = outputMessage;
  manager->warnings = 0;
  manager->message[0] = '\0';

  if (setjmp(manager->jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }

  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);

  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);

  *image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                  cmyk ? QImage::Format_RGB32 : QImage::Format_RGB888);
  if (image->isNull()) {
    std::snprintf(manager->message, sizeof manager->message, "picture too large");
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
    JSAMPROW row = cmyk ? buffer[0] : image->scanLine(line);
    jpeg_read_scanlines(&info, &row, 1);
    if (cmyk) {
      auto* out = reinterpret_cast<QRgb*>(image->scanLine(line));
      for (JDIMENSION x = 0; x < info.output_width; ++x) {
        const unsigned char* p = row + 4 * x;
        out[x] = qRgb(cmykChannel(p[0], p[3], inverted), cmykChannel(p[1], p[3], inverted),
                      cmykChannel(p[2], p[3], inverted));
      }
    }
  }

  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

} // namespace

QImage decodeJpeg(const QByteArray& bytes)
{
  ErrorManager manager;
  QImage image;
  const bool decoded = decodeInto(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                  static_cast<unsigned long>(bytes.size()), &image, &manager);
  if (!decoded)
    throw PictureError(QStringLiteral("JPEG 数据无法解码: %1").arg(QString::fromLocal8Bit(manager.message)));
  if (manager.warnings > 0)
    throw PictureError(QStringLiteral("JPEG 图片已损坏: %1").arg(QString::fromLocal8Bit(manager.message)));
  return image;
}

} // namespace plat
