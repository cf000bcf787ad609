#pragma once

#include <QString>

namespace desk {

// The module, loaded with dlopen and unloaded when this goes. Everything the module made must be
// gone before then: its code lives in the library.
class ModuleLoader final {
public:
  // libexpertmodule.so beside the running executable, else in the installed library folder.
  static QString defaultPath();

  // Throws StartError, with the loader's own reason as its detail, when the library cannot be
  // loaded. A module that offers extensions is told at once that this host uses them.
  explicit ModuleLoader(const QString& path);
  ~ModuleLoader();
  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;

  const QString& path() const { return path_; }
  bool extensionsOn() const { return extensionsOn_; }

  // Null when the module does not export the name.
  void* symbol(const char* name) const;
  template <class Fn> Fn function(const char* name) const { return reinterpret_cast<Fn>(symbol(name)); }

private:
  QString path_;
  void* handle_ = nullptr;
  bool extensionsOn_ = false;
};

} // namespace desk
