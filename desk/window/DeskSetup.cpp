/*
 * Sets the Chinese locale and Qt translation and supplies the program's icon, name and version.
 * The default locale is changed even when installChinese returns false.
 */
#include "desk/window/DeskSetup.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace desk::setup {

bool installChinese(QCoreApplication& app)
{
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  QLocale::setDefault(chinese);
  // The application owns the translator, which must outlive this call to stay in use; one that did
  // not load is deleted at once.
  auto* translator = new QTranslator(&app);
  if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

QIcon programIcon()
{
  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/expert-desk-48.png"), QSize(48, 48));
  icon.addFile(QStringLiteral(":/icons/expert-desk-256.png"), QSize(256, 256));
  return icon;
}

QString programName()
{
  return QStringLiteral("专家库");
}

QString version()
{
  return QStringLiteral(EXPERT_VERSION);
}

} // namespace desk::setup
