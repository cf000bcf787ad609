/*
 * Turns an exception caught at the edge of the event loop into a text for the user. reportError
 * sorts the exception by type, collects technical details where there are some, and hands the text
 * to the installed report or else to a message box.
 */
#include "platform/forms/ErrorBoundary.h"

#include "platform/data/DatabaseError.h"
#include "platform/forms/Dialogs.h"

#include <QApplication>
#include <QWidget>
#include <QtGlobal>

namespace plat {

namespace {

ErrorReport& installedReport()
{
  static ErrorReport report;
  return report;
}

void showErrorBox(const QString& text, const QString& detail)
{
  MessageRequest request;
  request.owner = QApplication::activeWindow();
  request.text = text;
  request.detail = detail;
  request.title = QStringLiteral("错误");
  request.buttons = mbOk;
  request.icon = MessageIcon::Error;
  messageBox(request);
}

} // namespace

DetailedError::DetailedError(const QString& text, const QString& detail)
    : std::runtime_error(text.toStdString()), detail_(detail)
{
}

const char* Abort::what() const noexcept
{
  return "aborted";
}

QString describeException(std::exception_ptr error)
{
  if (!error)
    return QStringLiteral("未知错误");
  try {
    std::rethrow_exception(error);
  } catch (const DatabaseError& e) {
    // The database's words are English and technical: they go to the details.
    return refusalText(e);
  } catch (const std::exception& e) {
    // A DetailedError lands here too; its constructor stored the text as UTF-8, so this restores
    // the Chinese.
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("未知错误");
  }
}

void setErrorReport(ErrorReport report)
{
  installedReport() = std::move(report);
}

void reportError(std::exception_ptr error)
{
  // The report runs inside a noexcept boundary: a report that fails in turn must not end the process.
  try {
    QString detail;
    if (error) {
      try {
        std::rethrow_exception(error);
      } catch (const Abort&) {
        // Abort must leave before any text is built, since the user has already been told.
        return;
      } catch (const DetailedError& detailed) {
        detail = detailed.detail();
      } catch (const DatabaseError& refused) {
        // When both texts are equal, the details stay empty so the box does not say the same thing
        // twice.
        if (refusalText(refused) != refused.text())
          detail = refused.text();
      } catch (...) {
      }
    }
    const QString text = describeException(error);
    // An installed report gets the text alone; the details reach only the box.
    if (installedReport())
      installedReport()(text);
    else
      showErrorBox(text, detail);
  } catch (...) {
    qWarning("The error report failed.");
  }
}

} // namespace plat
