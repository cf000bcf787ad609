#pragma once

#include "platform/Export.h"

#include <QString>

#include <exception>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace plat {

// Ends a handler once the user has been told why it cannot go on: the boundary lets it pass
// without a second report.
class PLAT_API Abort final : public std::exception {
public:
  const char* what() const noexcept override;
};

// An error whose text is the user's, in Chinese, with the words of the library that failed
// kept apart: the message box shows them as its details.
class PLAT_API DetailedError : public std::runtime_error {
public:
  DetailedError(const QString& text, const QString& detail);
  QString text() const { return QString::fromUtf8(what()); }
  const QString& detail() const { return detail_; }

private:
  QString detail_;
};

// The text shown for an escaping exception: what() of a std::exception, else a generic text.
PLAT_API QString describeException(std::exception_ptr error);

// Where exceptions that reach the event loop end up. The default shows a message box with the
// error's text; tests replace it to collect the texts.
using ErrorReport = std::function<void(const QString& text)>;
PLAT_API void setErrorReport(ErrorReport report); // an empty report restores the default
PLAT_API void reportError(std::exception_ptr error);

// Runs a handler that Qt called: no exception ever gets back into Qt.
template <class Fn> void guarded(Fn&& fn) noexcept
{
  try {
    std::forward<Fn>(fn)();
  } catch (...) {
    reportError(std::current_exception());
  }
}

// Calls a handler with the signal's arguments, or with none when it leaves them out, as
// connect() itself allows.
template <class Fn, class... Args> void invokeHandler(const Fn& fn, Args&&... args)
{
  if constexpr (std::is_invocable_v<const Fn&, Args...>)
    fn(std::forward<Args>(args)...);
  else
    fn();
}

// A handler wrapped in the boundary, for connect() and for the platform's own event hooks.
// Module code connects its handlers through this one helper. The hooks a platform class runs
// when Qt delivers an event (OnChange, OnDragOver, ...) are guarded where the class calls them,
// so they need no wrapper of their own; a hook run inside a call the module made (post, select)
// lets its exception go back to that call.
template <class Fn> auto boundary(Fn fn)
{
  return [fn = std::move(fn)](auto&&... args) {
    guarded([&] { invokeHandler(fn, std::forward<decltype(args)>(args)...); });
  };
}

} // namespace plat
