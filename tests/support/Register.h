#pragma once

#include <QString>

#include <functional>

// Rows of the register, written straight into a database through exec, below the module.
class Register {
public:
  explicit Register(std::function<void(const QString& sql)> exec);

  // The code's parent: what comes before its last segment, "." for a top-level code.
  static QString parentOf(const QString& id);

  void category(const QString& id, const QString& name, bool isClass = false, int inc = 1,
                const QString& parent = QStringLiteral("."));
  // columns and values, when given, are further columns of the row and their SQL values.
  void expert(const QString& ident, const QString& name, int inc = 1, const QString& columns = {},
              const QString& values = {});
  void holds(const QString& ident, const QString& category, bool audited, int inc = 1);

private:
  std::function<void(const QString& sql)> exec_;
};
