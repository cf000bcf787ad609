/*
 * Finds the module library, loads it with dlopen and looks up its exported functions by name. The
 * constructor either ends with a usable handle or throws, so the lookup and the destructor need no
 * null check. Pointers from symbol() are valid only while the loader lives.
 */
#include "desk/session/ModuleLoader.h"

#include "desk/session/StartError.h"
#include "host/ModuleExports.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace desk {

QString ModuleLoader::defaultPath()
{
  // Beside the executable in the build; in the private library folder once installed.
  const QDir program(QCoreApplication::applicationDirPath());
  const QString beside = program.filePath(QStringLiteral("libexpertmodule.so"));
  if (QFileInfo::exists(beside))
    return beside;
  return QDir::cleanPath(program.filePath(QStringLiteral(EXPERT_MODULE_RELDIR "/libexpertmodule.so")));
}

ModuleLoader::ModuleLoader(const QString& path) : path_(QFileInfo(path).absoluteFilePath())
{
  if (!QFileInfo(path_).isFile())
    throw StartError(
        QStringLiteral("找不到模块文件 %1。请重新安装本程序, 或用 --module 指定模块文件。").arg(path_));
  // RTLD_NOW resolves undefined functions at once, so an incomplete library fails here with a
  // message and not later in a call; RTLD_LOCAL keeps its names out of lookups by libraries loaded
  // afterwards.
  handle_ = dlopen(QFile::encodeName(path_).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    // dlerror clears the message as it returns it, so it is read once and kept.
    const char* reason = dlerror();
    throw StartError(
        QStringLiteral("无法加载模块 %1。请重新安装本程序, 或用 --module 指定完整的模块文件。").arg(path_),
        QString::fromLocal8Bit(reason ? reason : "unknown"));
  }
  if (const auto useExtensions = function<TUseExtensions>("UseExtensions")) {
    useExtensions();
    extensionsOn_ = true;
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

} // namespace desk
