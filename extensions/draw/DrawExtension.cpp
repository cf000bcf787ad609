// The kept draw: its record tables, its records window, and the browser's "抽取" through the
// project step and the sealed record.
#include "extensions/Extensions.h"
#include "extensions/draw/DrawFlow.h"
#include "extensions/draw/DrawRecord.h"
#include "extensions/draw/DrawSchema.h"
#include "query/DrawHooks.h"

namespace {

const ext::Extension drawExtension{
    {},
    draw::DrawSchema::tables(),
};

const ext::ExtensionRegistration registration(drawExtension);

// Set at load; the browser uses it only once the host has switched the extensions on.
const bool openerSet = [] {
  DrawHooks::setOpener(
      [](TUserForm* opener, const QString& categoryId) { draw::DrawFlow::run(opener, categoryId); });
  return true;
}();

} // namespace
