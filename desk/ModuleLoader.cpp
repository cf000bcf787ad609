/*
 * Loads the module's shared library, hands out its exported symbols and unloads it on destruction.
 * Pointers from symbol() and objects running module code must not be used after that.
 */
#include "desk/ModuleLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <stdexcept>

QString ModuleLoader::defaultPath()
{
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libexpertmodule.so"));
}

ModuleLoader::ModuleLoader(const QString& path)
    : path_(QFileInfo(path).absoluteFilePath())
{
  if (!QFileInfo(path_).isFile())
    throw std::runtime_error(
        QStringLiteral("找不到模块文件 %1").arg(path_).toStdString());
  // The absolute path keeps dlopen from searching library folders. RTLD_NOW makes unresolved
  // functions fail here instead of at their first call.
  handle_ = dlopen(QFile::encodeName(path_).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* reason = dlerror();
    throw std::runtime_error(QStringLiteral("无法加载模块 %1: %2")
                                 .arg(path_, QString::fromLocal8Bit(reason ? reason : "unknown"))
                                 .toStdString());
  }
}

ModuleLoader::~ModuleLoader()
{
  dlclose(handle_);
}

void* ModuleLoader::symbol(const char* name) const
{
  dlerror();
  return dlsym(handle_, name);
}
