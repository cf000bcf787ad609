#pragma once

#include "platform/views/ListView.h"

#include <QString>

#include <optional>

class TSelectAttend;
class TUserForm;

// What a draw may add beyond the plain dialog: candidates left out, reasons asked for, and the
// panel kept when it is accepted. A dialog without hooks is the plain draw, unchanged.
class DrawHooks {
public:
  virtual ~DrawHooks() = default;

  virtual void attached(TSelectAttend& dialog) = 0; // once, before the first level is loaded
  virtual bool admits(const QString& ident) = 0;    // may be listed as a candidate now
  virtual void candidatesLoaded() = 0;              // a level's candidates are listed
  // Asked before a direct entry and before "无法出席"; none calls the step off.
  virtual std::optional<QString> directReason(const plat::ListItem& candidate) = 0;
  virtual std::optional<QString> absenceReason(const plat::ListItem& member) = 0;
  // index is none for a direct entry; count is the candidates listed when the pick was made.
  virtual void moved(const plat::ListItem& member, std::optional<int> index, int count,
                     const QString& reason) = 0;
  virtual void absent(int seat, const plat::ListItem& member, const QString& reason) = 0;
  virtual void reset() = 0;
  // After a random draw, a direct entry or a new panel size, once the lists have settled.
  virtual void panelChanged() = 0;
  virtual bool accept() = 0; // false keeps the dialog open, its panel as it was

  // Who opens a draw that goes beyond the plain dialog; the browser asks only with the
  // extensions on. Null until an extension sets it.
  using Opener = void (*)(TUserForm* opener, const QString& categoryId);
  static void setOpener(Opener opener);
  static Opener opener();
};
