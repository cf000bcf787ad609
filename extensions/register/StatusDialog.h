#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Asks for the reason of a suspension, or for the date until which an expert cannot attend
// and the reason. A reason is required: the record must say why. A date set by mistake, or an
// expert back early, must not keep him out of every draw until then: a date still to come can
// be cleared.
namespace statusdialog {

struct Request {
  QWidget* owner = nullptr;
  QString title;
  QString expert; // the name shown in the question
  bool withDate = false;
  QDate current; // the date stored now: while it has not passed, the dialog offers to clear it
};

struct Answer {
  QDate until; // valid only when asked with a date and not cleared
  QString reason;
  bool clear = false; // the date cleared: he may attend again from today
};

std::optional<Answer> ask(const Request& request); // none when the user cancelled

// Tests answer in place of the user; an empty handler restores the dialog.
using Handler = std::function<std::optional<Answer>(const Request& request)>;
void setHandler(Handler handler);

} // namespace statusdialog
