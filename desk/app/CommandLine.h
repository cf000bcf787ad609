#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace desk {

// What the user asked for on the command line.
struct DeskOptions {
  QString database;          // empty: the setting, else the default file
  std::optional<int> tenant; // empty: the setting, else 1
  QString module;            // empty: beside the executable
  bool maintain = false;
  bool demo = false;
  bool checkDraws = false;
  std::optional<std::pair<int, QString>> signedDraw; // a report's record number and hash
  std::optional<QString> backup;                     // a file to copy the register into
  std::optional<QString> addTenant;                  // a new tenant's name
  bool help = false;
  QStringList open; // form exports to open once the window is up
};

// Reads the arguments without an application object, so --help and mistakes need no display.
class CommandLine final {
public:
  explicit CommandLine(const QStringList& arguments);

  const DeskOptions& options() const { return options_; }
  const QString& error() const { return error_; } // empty when the arguments are sound
  const QString& helpText() const { return help_; }

private:
  DeskOptions options_;
  QString error_;
  QString help_;
};

} // namespace desk
