#pragma once

#include "host/ModuleExports.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QMenuBar;
class QSettings;

namespace desk {

// One menu line of the module: an item ("M|C=Export") or a separator ("M|-").
struct MenuLine {
  QString menu;
  QString item;
  QString exportName;
  bool separator = false;
};

// Turns the module's menu lines into menus. Captions come from the settings ("captions/<key>")
// or, without one, the module's default.
class MenuBuilder final {
public:
  explicit MenuBuilder(QSettings& settings);

  // Asks the module for its lines, answering its caption questions.
  QStringList collect(TInvokeInterfaceV10 invoke);

  // Captions are sent unescaped, so a caption may hold "|" or "=": the menu captions named by
  // the separator lines settle where an item line's menu caption ends, and the export name is
  // what follows the last "=". Lines of neither form are left out.
  static std::vector<MenuLine> parse(const QStringList& lines);

  // Adds one menu per menu caption, in order of appearance. An item whose export the module
  // lacks is disabled and says so; the others call open with their export.
  using Resolve = std::function<TFormExport(const QString& exportName)>;
  using Open = std::function<void(const QString& exportName, TFormExport formExport)>;
  static void build(QMenuBar& bar, const std::vector<MenuLine>& lines, const Resolve& resolve,
                    const Open& open);

  // The caption callback handed to the module: data is the MenuBuilder.
  static char* captionCallback(void* data, const char* key, const char* defaultCaption);

private:
  QString caption(const QString& key, const QString& defaultCaption) const;
  QSettings& settings_;
};

} // namespace desk
