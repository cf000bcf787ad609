#pragma once

#include <QString>

#include <stdexcept>

namespace desk {

// A failure the user has to act on: a Chinese sentence saying what failed and what to do, with
// the system's own words (a loader's or a driver's) kept apart as the detail.
class StartError final : public std::runtime_error {
public:
  StartError(const QString& text, QString detail = {})
      : std::runtime_error(text.toStdString()), detail_(std::move(detail))
  {
  }

  QString text() const { return QString::fromStdString(what()); }
  const QString& detail() const { return detail_; }

private:
  QString detail_;
};

} // namespace desk
