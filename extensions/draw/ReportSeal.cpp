/*
 * Lays out the foot of a draw report as a single print band: the record's number, its hash in
 * groups of eight, and a row of signature lines when there are any. ReportSeal only keeps the
 * values, and bands() makes a new band from them for the style it is given. The band settles its
 * font, the grouped hash and its line height on construction, and its height() and draw() both
 * count in that line height, so the two have to be changed together.
 */
#include "extensions/draw/ReportSeal.h"

#include "platform/printing/PrintStyle.h"

#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace draw {

namespace {

// Every character of the hash keeps its own glyph and width: no ligature may join "fi" or "ff"
// into one, and 0 and O, 1 and l stay apart.
QFont hashFont(const plat::PrintStyle& style)
{
  // The named font is taken only when it is installed; otherwise the system's fixed font stands
  // in, and the settings below apply to either.
  const QString mono = QStringLiteral("DejaVu Sans Mono");
  QFont font = QFontDatabase::families().contains(mono) ? QFont(mono)
                                                        : QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setStyleStrategy(QFont::PreferNoShaping);
  font.setPointSizeF(style.bodyFont().pointSizeF());
  return font;
}

// The blanks are only there for the reader's eye: a hash of 20 characters prints as groups of 8, 8
// and 4. An empty hash stays empty.
QString grouped(const QString& hash)
{
  QStringList groups;
  for (qsizetype i = 0; i < hash.size(); i += 8)
    groups << hash.mid(i, 8);
  return groups.join(QLatin1Char(' '));
}

class SealBand final : public plat::PrintBand {
public:
  SealBand(const plat::PrintStyle& style, int seq, QString hash, QStringList signatures)
      : style_(style), mono_(hashFont(style)), seq_(seq), hash_(grouped(hash)),
        signatures_(std::move(signatures)), line_(style.lineHeight(style.bodyFont()) * 1.4)
  {
  }
  // Spacing: the number, the hash, a blank, then the signatures with room to write above.
  double height() const override { return line_ * (signatures_.isEmpty() ? 2.5 : 5.5); }
  void draw(QPainter& painter, const QRectF& rect, double, double) const override
  {
    const QFont& bold = style_.boldFont();
    const double pad = style_.padding();
    // Counted in lines, the number starts at 0.5, the hash at 1.5 and ends at 2.5, which is the
    // whole height without signatures. The signature row runs from 4 to 5 and leaves half a line
    // of the 5.5 that height() reports.
    double y = rect.top() + line_ * 0.5;
    const QString seqLabel = QStringLiteral("记录序号：");
    const QString hashLabel = QStringLiteral("记录校验值：");
    // The wider label sets the column, so the number and the hash start at the same place.
    const double labelWidth = std::max(style_.textWidth(bold, seqLabel), style_.textWidth(bold, hashLabel));
    style_.drawText(painter, bold, QRectF(rect.left(), y, labelWidth, line_), seqLabel);
    style_.drawText(painter, style_.bodyFont(), QRectF(rect.left() + labelWidth, y, rect.width(), line_),
                    QString::number(seq_));
    y += line_;
    style_.drawText(painter, bold, QRectF(rect.left(), y, labelWidth, line_), hashLabel);
    style_.drawText(painter, mono_, QRectF(rect.left() + labelWidth, y, rect.width() - labelWidth, line_),
                    hash_);
    if (signatures_.isEmpty())
      return;
    y += line_ * 2.5;
    // Equal shares: a width of 600 with three roles gives 200 each, starting at 0, 200 and 400.
    // The return above keeps an empty list away from this division.
    const double share = rect.width() / signatures_.size();
    const QString date = QStringLiteral("日期：");
    for (qsizetype i = 0; i < signatures_.size(); ++i) {
      const double left = rect.left() + share * i;
      const QString role = signatures_.at(i) + QStringLiteral("（签字）：");
      const double roleWidth = style_.textWidth(bold, role);
      const double dateWidth = style_.textWidth(bold, date);
      style_.drawText(painter, bold, QRectF(left, y, roleWidth, line_), role);
      // The name's line takes what the date leaves.
      const double end = left + share - pad * 4;
      // Measured back from the right end: the line for the date is 0.22 of the share, 44 of 200,
      // and its label stands before it.
      const double dateLeft = end - dateWidth - share * 0.22;
      const double baseline = y + style_.lineHeight(bold);
      painter.drawLine(QPointF(left + roleWidth, baseline), QPointF(dateLeft - pad * 2, baseline));
      style_.drawText(painter, bold, QRectF(dateLeft, y, dateWidth, line_), date);
      painter.drawLine(QPointF(dateLeft + dateWidth, baseline), QPointF(end, baseline));
    }
  }

private:
  // Held by reference, so the style must outlive the band.
  const plat::PrintStyle& style_;
  QFont mono_;
  int seq_;
  QString hash_;
  QStringList signatures_;
  double line_;
};

} // namespace

ReportSeal::ReportSeal(int seq, QString hash, QStringList signatures)
    : seq_(seq), hash_(std::move(hash)), signatures_(std::move(signatures))
{
}

std::vector<std::unique_ptr<plat::PrintBand>> ReportSeal::bands(const plat::PrintStyle& style, double) const
{
  std::vector<std::unique_ptr<plat::PrintBand>> result;
  result.push_back(std::make_unique<SealBand>(style, seq_, hash_, signatures_));
  return result;
}

} // namespace draw
