#pragma once

#include "platform/Export.h"

#include <QSpinBox>

#include <optional>

namespace plat {

// A number box with up/down buttons that can be emptied: an empty text is accepted and held as
// the hidden value minimum() - 1.
class PLAT_API NumberBox : public QSpinBox {
  Q_OBJECT
public:
  explicit NumberBox(QWidget* parent = nullptr);

  std::optional<int> number() const; // nullopt while empty
  void setNumber(std::optional<int> number);
  bool isEmpty() const { return !number().has_value(); }
  void setRange(int minimum, int maximum);
  void setMinimum(int minimum);
  void setMaximum(int maximum);
  int realMinimum() const;

  void stepBy(int steps) override; // from empty to the minimum; never down into empty

protected:
  QValidator::State validate(QString& text, int& pos) const override;
  int valueFromText(const QString& text) const override;
  QString textFromValue(int value) const override;
  void fixup(QString& input) const override;
  StepEnabled stepEnabled() const override;
};

} // namespace plat
