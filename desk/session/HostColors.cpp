/*
 * Resolves the colour of each role and paints controls with it. A colour chosen in the settings
 * wins; otherwise the default comes from the palette given at construction or, for a few roles,
 * from a fixed value. Painting walks a control and its descendants, picks a pair of colours by
 * each one's state and sets it only where it differs. Settings applied later do not repaint
 * anything by themselves: updateColors has to be called again.
 */
#include "desk/session/HostColors.h"

#include "desk/session/HostSettings.h"
#include "platform/controls/DataControls.h"
#include "platform/grid/DBGrid.h"

#include <QSettings>
#include <QWidget>

#include <algorithm>
#include <iterator>

namespace desk {

HostColors::HostColors(const QPalette& palette) : palette_(palette) {}

QColor HostColors::color(TUserColor role) const
{
  // The range check keeps a role outside the enum from reaching at(), which would throw; such a
  // role gets the fallback colour.
  if (role >= 0 && role < roleCount)
    if (const auto& chosen = chosen_.at(static_cast<size_t>(role)))
      return *chosen;
  return defaultColor(role);
}

QString HostColors::roleName(TUserColor role)
{
  // Indexed by the role's number, so the order must follow the enum exactly. The names also form
  // the settings keys, and renaming one would orphan a saved colour.
  static const char* const names[roleCount] = {
      "ucEnableFore", "ucEnableBack", "ucReadonlyFore", "ucReadonlyBack", "ucDisableFore", "ucDisableBack",
      "ucErrorFore",  "ucErrorBack",  "ucTotalFore",    "ucTotalBack",    "ucGridBack"};
  return role >= 0 && role < roleCount ? QLatin1String(names[role]) : QString();
}

void HostColors::applySettings(const QSettings& settings, QStringList* problems)
{
  for (int i = 0; i < roleCount; ++i) {
    const auto role = static_cast<TUserColor>(i);
    const QString key = QStringLiteral("colors/") + roleName(role);
    // A role without a key keeps what it had, including a colour chosen by an earlier call.
    if (settings.contains(key))
      chosen_.at(static_cast<size_t>(i)) =
          hostsettings::colorValue(settings, key, defaultColor(role), problems);
  }
}

std::vector<std::pair<QString, QColor>> HostColors::namedColors() const
{
  std::vector<std::pair<QString, QColor>> list;
  for (int i = 0; i < roleCount; ++i)
    list.emplace_back(roleName(static_cast<TUserColor>(i)), color(static_cast<TUserColor>(i)));
  return list;
}

// Most roles follow the desktop palette, while the error pair and the total background are fixed
// and stay the same in a dark scheme.
QColor HostColors::defaultColor(TUserColor role) const
{
  switch (role) {
  case ucEnableFore:
    return palette_.color(QPalette::Active, QPalette::Text);
  case ucEnableBack:
    return palette_.color(QPalette::Active, QPalette::Base);
  case ucReadonlyFore:
    return palette_.color(QPalette::Active, QPalette::Text);
  case ucReadonlyBack:
    return palette_.color(QPalette::Active, QPalette::Window);
  case ucDisableFore:
    return palette_.color(QPalette::Disabled, QPalette::Text);
  case ucDisableBack:
    return palette_.color(QPalette::Disabled, QPalette::Window);
  case ucErrorFore:
    return QColor(0x80, 0x00, 0x00);
  case ucErrorBack:
    return QColor(0xff, 0xd0, 0xd0);
  case ucTotalFore:
    return palette_.color(QPalette::Active, QPalette::Text);
  case ucTotalBack:
    return QColor(0xff, 0xf8, 0xd0);
  case ucGridBack:
    return palette_.color(QPalette::Active, QPalette::Base);
  }
  // Reached only by a value that is none of the enum's roles.
  return palette_.color(QPalette::Active, QPalette::Base);
}

namespace {

constexpr QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

void paint(QWidget* widget, const QColor& fore, const QColor& back)
{
  // Forms recolour on every change of state: a control already in its colours is left alone,
  // since a palette set again costs a full re-polish and a copy only to compare costs as much.
  const QPalette& current = widget->palette();
  // All three groups must already match in both Base and Text; one difference leads to a repaint.
  if (std::all_of(std::begin(groups), std::end(groups), [&](QPalette::ColorGroup group) {
        return current.color(group, QPalette::Base) == back && current.color(group, QPalette::Text) == fore;
      }))
    return;
  // Starts from the widget's own palette so that its other colour roles survive.
  QPalette palette = current;
  for (const auto group : groups) {
    // The same pair goes into all groups, so the colours do not shift when the window loses focus
    // or the control is disabled; the state is expressed by the choice of pair instead.
    palette.setColor(group, QPalette::Base, back);
    palette.setColor(group, QPalette::Text, fore);
  }
  widget->setPalette(palette);
}

} // namespace

void HostColors::updateColors(QWidget* control) const
{
  if (!control)
    return;
  // Looked up once before the loop, since they are the same for all widgets.
  const QColor enableFore = color(ucEnableFore), enableBack = color(ucEnableBack),
               readonlyFore = color(ucReadonlyFore), readonlyBack = color(ucReadonlyBack),
               disableFore = color(ucDisableFore), disableBack = color(ucDisableBack),
               gridBack = color(ucGridBack);
  QList<QWidget*> widgets = control->findChildren<QWidget*>();
  // findChildren returns descendants only, so the control itself is added by hand.
  widgets.prepend(control);
  for (QWidget* widget : widgets) {
    // Grids are tested first and get the same pair whether enabled or not.
    if (auto* grid = qobject_cast<plat::DBGrid*>(widget)) {
      paint(grid, enableFore, gridBack);
    } else if (auto* data = dynamic_cast<plat::DataControl*>(widget)) {
      // Disabled wins over read-only, and isEnabled() is also false when a parent is disabled.
      // Widgets that are neither grid nor data control keep their colours.
      if (!widget->isEnabled())
        paint(widget, disableFore, disableBack);
      else if (data->dataReadOnly())
        paint(widget, readonlyFore, readonlyBack);
      else
        paint(widget, enableFore, enableBack);
    }
  }
}

} // namespace desk
