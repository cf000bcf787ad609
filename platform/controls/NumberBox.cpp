/*
 * An integer spin box that can also be empty. Emptiness is an ordinary QSpinBox value one below
 * the real minimum, so the inherited minimum() is that hidden value and realMinimum() the smallest
 * number. The text conversions turn it into blank text and back, and number and setNumber turn it
 * into nullopt.
 */
#include "platform/controls/NumberBox.h"

#include <algorithm>
#include <climits>

namespace plat {

NumberBox::NumberBox(QWidget* parent) : QSpinBox(parent)
{
  setRange(0, 99);
  setNumber(std::nullopt);
}

std::optional<int> NumberBox::number() const
{
  if (value() == minimum())
    return std::nullopt;
  return value();
}

void NumberBox::setNumber(std::optional<int> number)
{
  if (!number) {
    setValue(minimum());
    return;
  }
  setValue(std::clamp(*number, realMinimum(), maximum()));
}

void NumberBox::setRange(int minimum, int maximum)
{
  // One below the real minimum is the hidden empty value, so the real minimum cannot be INT_MIN.
  const int realMin = std::max(minimum, INT_MIN + 1);
  // Read before the range moves, because emptiness is judged against the old minimum. An empty box
  // of 0 to 99 holds -1, which would become a real number once the minimum drops to -5.
  const std::optional<int> held = number();
  QSpinBox::setRange(realMin - 1, std::max(maximum, realMin));
  setNumber(held);
}

void NumberBox::setMinimum(int minimum)
{
  setRange(minimum, std::max(maximum(), minimum));
}

void NumberBox::setMaximum(int maximum)
{
  // A maximum below the real minimum pulls the minimum down with it.
  setRange(std::min(realMinimum(), maximum), maximum);
}

int NumberBox::realMinimum() const
{
  return minimum() + 1;
}

void NumberBox::stepBy(int steps)
{
  if (steps == 0)
    return;
  if (isEmpty()) {
    setValue(realMinimum());
  } else {
    // Widened so that a large step cannot overflow before it is clamped.
    const long long next = static_cast<long long>(value()) + static_cast<long long>(steps) * singleStep();
    setValue(static_cast<int>(std::clamp<long long>(next, realMinimum(), maximum())));
  }
  selectAll();
}

QAbstractSpinBox::StepEnabled NumberBox::stepEnabled() const
{
  if (isReadOnly())
    return StepNone;
  if (isEmpty())
    return StepUpEnabled | StepDownEnabled;
  StepEnabled enabled = StepNone;
  if (value() < maximum())
    enabled |= StepUpEnabled;
  if (value() > realMinimum())
    enabled |= StepDownEnabled;
  return enabled;
}

QValidator::State NumberBox::validate(QString& text, int& pos) const
{
  if (text.trimmed().isEmpty())
    return QValidator::Acceptable;
  // In a box of 0 to 99, a typed -1 lies within the range QSpinBox knows, so it would pass here as
  // acceptable.
  const QValidator::State state = QSpinBox::validate(text, pos);
  // The hidden empty value typed as a number is not a number the box holds.
  if (state == QValidator::Acceptable && QSpinBox::valueFromText(text) == minimum())
    return QValidator::Intermediate;
  return state;
}

int NumberBox::valueFromText(const QString& text) const
{
  if (text.trimmed().isEmpty())
    return minimum();
  return QSpinBox::valueFromText(text);
}

QString NumberBox::textFromValue(int value) const
{
  if (value == minimum())
    return QString();
  return QSpinBox::textFromValue(value);
}

void NumberBox::fixup(QString& input) const
{
  if (input.trimmed().isEmpty()) {
    input.clear();
    return;
  }
  QSpinBox::fixup(input);
}

} // namespace plat
