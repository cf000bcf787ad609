/*
 * Makes small test pictures with libjpeg, in memory or straight to a file. Both writers create the
 * compressor, choose its destination and hand it to one shared routine, which applies the
 * requested shape and feeds generated rows. libjpeg reports errors by a callback that must not
 * return, so that routine is left by longjmp, and objects with destructors stay in its callers.
 * The oversized sample is a normal picture whose header is patched afterwards.
 */
#include "tests/fuzz/JpegSamples.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace samples {

namespace {

// base has to stay the first member: libjpeg only keeps a pointer to it, and errorExit casts that
// pointer back to the whole structure to reach jump.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void errorExit(j_common_ptr info)
{
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void fillRow(const JpegShape& shape, int y, std::vector<JSAMPLE>& row)
{
  // Scaled so that the last row gets the full 255: with height 16, row 0 gives 0, row 8 gives 136
  // and row 15 gives 255. A height of 1 divides by 1 instead of 0.
  const auto green = static_cast<JSAMPLE>(y * 255 / (shape.height > 1 ? shape.height - 1 : 1));
  for (int x = 0; x < shape.width; ++x) {
    const bool left = x < shape.width / 2;
    JSAMPLE* p = row.data() + x * shape.channels;
    if (shape.channels == 1) {
      p[0] = left ? 76 : 29; // the luma of red and of blue
    } else if (shape.channels == 3) {
      p[0] = left ? 255 : 0;
      p[1] = green;
      p[2] = left ? 0 : 255;
    } else {
      // Adobe's inverted CMYK, as libjpeg hands it back
      p[0] = left ? 255 : 0;
      p[1] = 0;
      p[2] = left ? 0 : 255;
      p[3] = 255;
    }
  }
}

// Holds only C objects between setjmp and a longjmp.
bool compress(jpeg_compress_struct* info, const JpegShape& shape, std::vector<JSAMPLE>& row)
{
  ErrorManager manager;
  info->err = jpeg_std_error(&manager.base);
  manager.base.error_exit = errorExit;
  if (setjmp(manager.jump))
    return false;
  info->image_width = static_cast<JDIMENSION>(shape.width);
  info->image_height = static_cast<JDIMENSION>(shape.height);
  info->input_components = shape.channels;
  info->in_color_space = shape.channels == 1 ? JCS_GRAYSCALE : shape.channels == 3 ? JCS_RGB : JCS_CMYK;
  // Needs the colour space set above, and resets the other parameters, so the shape's own choices
  // have to follow it.
  jpeg_set_defaults(info);
  jpeg_set_quality(info, shape.quality, TRUE);
  // Outlives jpeg_finish_compress, which reads the script.
  static thread_local std::vector<jpeg_scan_info> script;
  // One scan per coefficient, in order: scans = 3 gives the bands 0, 1 and 2. A block has 64
  // coefficients, hence the cap. The static vector also means that a longjmp skips no destructor
  // here.
  if (shape.progressive && shape.scans > 0 && shape.channels == 1) {
    script.assign(static_cast<size_t>(std::min(shape.scans, 64)), jpeg_scan_info{});
    for (size_t k = 0; k < script.size(); ++k) {
      script[k].comps_in_scan = 1;
      script[k].component_index[0] = 0;
      script[k].Ss = script[k].Se = static_cast<int>(k);
    }
    info->scan_info = script.data();
    info->num_scans = static_cast<int>(script.size());
  } else if (shape.progressive) {
    jpeg_simple_progression(info);
  }
  info->arith_code = shape.arithmetic ? TRUE : FALSE;
  info->optimize_coding = shape.optimized ? TRUE : FALSE;
  info->restart_in_rows = shape.restartRows;
  // Luma is sampled 2 by 2 against chroma's 1 by 1 by default; lowering luma to 1 by 1 makes them
  // equal, so chroma keeps its full resolution.
  if (!shape.subsampled && shape.channels == 3)
    info->comp_info[0].h_samp_factor = info->comp_info[0].v_samp_factor = 1;
  jpeg_start_compress(info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which both ends the loop and tells fillRow the
  // row's height in the picture.
  while (info->next_scanline < info->image_height) {
    fillRow(shape, static_cast<int>(info->next_scanline), row);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(info, rows, 1);
  }
  jpeg_finish_compress(info);
  return true;
}

} // namespace

QByteArray encodeJpeg(const JpegShape& shape)
{
  jpeg_compress_struct info;
  // Covers the calls made before compress installs its own manager, and the destroy after it.
  jpeg_error_mgr early;
  info.err = jpeg_std_error(&early);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  // Owned here rather than in compress, so that an error jump does not pass over its destructor.
  std::vector<JSAMPLE> row(static_cast<size_t>(shape.width * shape.channels));
  const bool done = compress(&info, shape, row);
  info.err = &early; // compress's own manager is gone with its frame
  jpeg_destroy_compress(&info);
  QByteArray bytes =
      done ? QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size)) : QByteArray();
  std::free(buffer);
  return bytes;
}

bool writeJpeg(const QString& fileName, const JpegShape& shape)
{
  std::FILE* file = std::fopen(fileName.toLocal8Bit().constData(), "wb");
  if (!file)
    return false;
  jpeg_compress_struct info;
  jpeg_error_mgr early;
  info.err = jpeg_std_error(&early);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  std::vector<JSAMPLE> row(static_cast<size_t>(shape.width * shape.channels));
  const bool done = compress(&info, shape, row);
  info.err = &early; // compress's own manager is gone with its frame
  jpeg_destroy_compress(&info);
  // fclose comes first in the condition so that the file is closed after a failed compression too,
  // and a failure to flush the last bytes also counts.
  return std::fclose(file) == 0 && done;
}

QByteArray jpegBomb(int width, int height, bool progressive)
{
  JpegShape shape;
  shape.optimized = true;
  shape.progressive = progressive;
  QByteArray bytes = encodeJpeg(shape);
  // Frame header: marker, length (2), precision (1), height (2), width (2)
  const qsizetype frame = bytes.indexOf(QByteArray(progressive ? "\xff\xc2" : "\xff\xc0", 2));
  if (frame < 0)
    return {};
  // Sizes are stored high byte first in 16 bits: a width of 40000 is 0x9C40 and becomes 9C, 40.
  // Values above 65535 would lose their upper bits.
  bytes[frame + 5] = static_cast<char>(height >> 8);
  bytes[frame + 6] = static_cast<char>(height & 0xff);
  bytes[frame + 7] = static_cast<char>(width >> 8);
  bytes[frame + 8] = static_cast<char>(width & 0xff);
  return bytes;
}

} // namespace samples
