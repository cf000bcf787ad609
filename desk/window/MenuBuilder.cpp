/*
 * Fetches the module's menu as lines of text and turns them into Qt menus in three steps: collect,
 * parse, build. During collect the module hands over lines and asks for captions through plain C
 * callbacks, which get their object back from a void pointer. Parse and build are static and need
 * no settings, only the lines and the caller's two functions.
 */
#include "desk/window/MenuBuilder.h"

#include "desk/session/SettingText.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

#include <cstdlib>
#include <cstring>
#include <new>

namespace desk {

namespace {

void collectLine(void* data, const char* text)
{
  static_cast<QStringList*>(data)->append(QString::fromUtf8(text));
}

const QString separatorMark = QStringLiteral("|-");

} // namespace

MenuBuilder::MenuBuilder(QSettings& settings) : settings_(settings) {}

QString MenuBuilder::caption(const QString& key, const QString& defaultCaption) const
{
  // The module's own wording is written to the file, so the user finds the key to change.
  const QString setting = QStringLiteral("captions/") + key;
  if (!settings_.contains(setting))
    settings_.setValue(setting, defaultCaption);
  return settingText(settings_, setting, defaultCaption);
}

char* MenuBuilder::captionCallback(void* data, const char* key, const char* defaultCaption)
{
  const auto* builder = static_cast<const MenuBuilder*>(data);
  const QByteArray text =
      builder->caption(QString::fromUtf8(key), QString::fromUtf8(defaultCaption)).toUtf8();
  // The module releases it with free().
  auto* result = static_cast<char*>(std::malloc(static_cast<size_t>(text.size()) + 1));
  if (!result)
    throw std::bad_alloc();
  // QByteArray keeps a null after its last byte, so size + 1 bytes copy the terminator as well.
  std::memcpy(result, text.constData(), static_cast<size_t>(text.size()) + 1);
  return result;
}

QStringList MenuBuilder::collect(TInvokeInterfaceV10 invoke)
{
  QStringList lines;
  // The list is a local of this method, so the module may add lines only until this call returns.
  invoke(&collectLine, &lines, &MenuBuilder::captionCallback, this);
  return lines;
}

std::vector<MenuLine> MenuBuilder::parse(const QStringList& lines)
{
  // A first pass over the separators, since an item line may come before the separator that names
  // its menu.
  QStringList menus;
  for (const QString& line : lines)
    if (line.endsWith(separatorMark))
      menus.append(line.chopped(separatorMark.size()));

  std::vector<MenuLine> result;
  for (const QString& line : lines) {
    if (line.endsWith(separatorMark)) {
      result.push_back({line.chopped(separatorMark.size()), {}, {}, true});
      continue;
    }
    // The last "=" is taken because a caption may hold one, so an export name cannot.
    const qsizetype equals = line.lastIndexOf('=');
    if (equals < 0)
      continue;
    // The longest known menu caption wins. With menus "A" and "A|B", the line "A|B|Open=E" has bar
    // 3 and equals 8, giving item "Open"; the first "|" would have given "B|Open". That first "|"
    // serves only when no known caption fits.
    qsizetype bar = -1;
    for (const QString& menu : menus)
      if (menu.size() > bar && line.startsWith(menu + '|') && menu.size() < equals)
        bar = menu.size();
    if (bar < 0)
      bar = line.indexOf('|');
    if (bar < 0 || bar > equals)
      continue;
    result.push_back({line.left(bar), line.mid(bar + 1, equals - bar - 1), line.mid(equals + 1), false});
  }
  return result;
}

void MenuBuilder::build(QMenuBar& bar, const std::vector<MenuLine>& lines, const Resolve& resolve,
                        const Open& open)
{
  std::vector<std::pair<QString, QMenu*>> menus;
  // Lines with the same caption share one menu even when other menus' lines stand between them.
  auto menuFor = [&](const QString& caption) {
    for (const auto& [name, menu] : menus)
      if (name == caption)
        return menu;
    QMenu* menu = bar.addMenu(caption);
    menu->setToolTipsVisible(true);
    menus.emplace_back(caption, menu);
    return menu;
  };
  for (const MenuLine& line : lines) {
    QMenu* menu = menuFor(line.menu);
    if (line.separator) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(line.item);
    const TFormExport formExport = resolve(line.exportName);
    if (!formExport) {
      const QString note = QStringLiteral("此版本的模块未提供该功能 (%1)").arg(line.exportName);
      action->setEnabled(false);
      action->setToolTip(note);
      action->setStatusTip(note);
      continue;
    }
    const QString exportName = line.exportName;
    // The lambda holds copies, because it runs long after build's arguments are gone. With the
    // action as context, the connection ends with it.
    QObject::connect(action, &QAction::triggered, action,
                     [open, exportName, formExport] { open(exportName, formExport); });
  }
}

} // namespace desk
