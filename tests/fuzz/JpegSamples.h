#pragma once

#include <QByteArray>
#include <QString>

// JPEG files made by libjpeg's own encoder, for the picture tests and the fuzzers' seeds.
namespace samples {

struct JpegShape {
  int width = 16;
  int height = 16;
  int channels = 3; // 1 grey, 3 colour, 4 CMYK (with Adobe's marker)
  bool progressive = false;
  bool arithmetic = false;
  bool optimized = false;
  bool subsampled = true; // chroma at half resolution; false keeps it whole
  int restartRows = 0;
  int quality = 75;
  // Progressive grey pictures only: the DC scan, then one scan per AC coefficient, this many
  // scans in all (at most 64). 0 keeps libjpeg's own progression.
  int scans = 0;
};

// Left half red, right half blue, with green rising towards the bottom.
QByteArray encodeJpeg(const JpegShape& shape);

// Written row by row, so a large picture never exists in memory. False when it cannot be written.
bool writeJpeg(const QString& fileName, const JpegShape& shape);

// A sound 16 by 16 picture of a few hundred bytes whose frame header claims width by height.
QByteArray jpegBomb(int width, int height, bool progressive = false);

} // namespace samples
