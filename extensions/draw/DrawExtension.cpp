// The kept draw: its record tables, its records window, and the browser's "抽取" through the
// project step and the sealed record.
#include "extensions/ExtensionSwitch.h"
#include "extensions/Extensions.h"
#include "extensions/draw/DrawFlow.h"
#include "extensions/draw/DrawRecord.h"
#include "extensions/draw/DrawRecords.h"
#include "extensions/draw/DrawSchema.h"
#include "extensions/draw/ReportPreview.h"
#include "query/DrawHooks.h"

namespace {

const ext::Extension drawExtension{
    {{"DrawRecords", "抽取记录", "DrawRecordsForm"}},
    draw::DrawSchema::tables(),
};

const ext::ExtensionRegistration registration(drawExtension);

// Set at load; the browser uses it only once the host has switched the extensions on.
const bool openerSet = [] {
  DrawHooks::setOpener([](TUserForm* opener, const QString& categoryId) {
    // The report is there to print or save the moment the panel is kept.
    const draw::DrawRecord written = draw::DrawFlow::run(opener, categoryId);
    if (written.seq > 0)
      draw::ReportPreview::show(opener, written);
  });
  return true;
}();

} // namespace

extern "C" Q_DECL_EXPORT TUserForm* DrawRecordsForm(QObject* owner)
{
  if (!ext::extensionsOn())
    return nullptr;
  auto* form = plat::create<draw::DrawRecords>(owner);
  form->showForm();
  return form;
}
