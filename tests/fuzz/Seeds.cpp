// Writes the seed inputs of one fuzz target into a folder: fuzz-seeds TARGET FOLDER
#include "tests/fuzz/JpegSamples.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

QByteArrayList jpegSeeds()
{
  using samples::JpegShape;
  QByteArrayList seeds;
  const JpegShape shapes[] = {
      {.width = 8, .height = 8, .channels = 1},
      {.width = 16, .height = 16},
      {.width = 33, .height = 17, .subsampled = false},
      {.width = 40, .height = 24, .progressive = true},
      {.width = 24, .height = 40, .arithmetic = true},
      {.width = 32, .height = 32, .optimized = true, .restartRows = 1},
      {.width = 17, .height = 9, .channels = 4},
      {.width = 300, .height = 200, .quality = 30},
  };
  for (const JpegShape& shape : shapes)
    seeds << samples::encodeJpeg(shape);
  seeds << samples::jpegBomb(30000, 30000) << samples::jpegBomb(10000, 5000);
  const QByteArray whole = seeds.at(1);
  seeds << whole.left(whole.size() / 2);
  return seeds;
}

QByteArrayList identSeeds()
{
  return {"110105197503120041",
          "110105750312003",
          "11010519750312004X",
          " 110105750312003 ",
          "110105197502300041",
          "110105751332003",
          "11010519750312",
          "",
          "１１０１０５７５０３１２００３",
          "专家专家专家专家专家专家专家专家专家"};
}

QByteArrayList connectionSeeds()
{
  return {"sqlite:/var/lib/expert/专家.db",
          "sqlite:x.db?mode=ro",
          "sqlite:",
          "sqlite:x.db?mode=ro&cache=shared",
          "postgresql://expert:secret@db.example:5432/register",
          "postgres://u@localhost/db?connect_timeout=3",
          "postgresql://ex%40pert:p%3Ass@[::1]:6543/register?sslmode=require&application_name=desk",
          "postgresql://user@/db",
          "postgresql://u@h:99999/db",
          "mysql://x@h/db"};
}

QByteArrayList commandLineSeeds()
{
  return {QByteArray("--database\0sqlite:x.db", 22),
          QByteArray("--tenant\0"
                     "3",
                     10),
          "--tenant=-1",
          QByteArray("--maintain\0--demo", 17),
          QByteArray("--open\0CategoryCodeForm\0--open\0ExpertOpen", 41),
          "-h",
          "--help",
          "extra",
          "--bogus",
          QByteArray("--database=postgresql://u@h/db\0--tenant=2\0--maintain", 52),
          "--tenant=12345678901234567890",
          "--module"};
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz-seeds ident|jpeg|connection|commandline FOLDER\n");
    return 2;
  }
  const QByteArray target = argv[1];
  const QByteArrayList seeds = target == "jpeg"          ? jpegSeeds()
                               : target == "ident"       ? identSeeds()
                               : target == "connection"  ? connectionSeeds()
                               : target == "commandline" ? commandLineSeeds()
                                                         : QByteArrayList();
  if (seeds.isEmpty()) {
    std::fprintf(stderr, "fuzz-seeds: unknown target %s\n", argv[1]);
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[2]));
  if (!folder.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "fuzz-seeds: cannot create %s\n", argv[2]);
    return 1;
  }
  for (qsizetype i = 0; i < seeds.size(); ++i) {
    QFile file(folder.filePath(QStringLiteral("seed-%1").arg(i, 2, 10, QLatin1Char('0'))));
    if (!file.open(QIODevice::WriteOnly) || file.write(seeds.at(i)) != seeds.at(i).size()) {
      std::fprintf(stderr, "fuzz-seeds: cannot write %s\n", qPrintable(file.fileName()));
      return 1;
    }
  }
  return 0;
}
