#pragma once

#include "platform/printing/PrintBlock.h"

#include <QString>
#include <QStringList>

namespace draw {

// The foot of a draw report: the record's number and hash, to be typed back into the chain check
// years later, and a line for each signature.
class ReportSeal final : public plat::PrintBlock {
public:
  ReportSeal(int seq, QString hash, QStringList signatures);

  std::vector<std::unique_ptr<plat::PrintBand>> bands(const plat::PrintStyle& style,
                                                      double width) const override;

private:
  int seq_;
  QString hash_;
  QStringList signatures_;
};

} // namespace draw
