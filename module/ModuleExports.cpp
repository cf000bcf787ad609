/*
 * Tells a host what the module offers and opens its windows on request. Menu lines and table names
 * go out one at a time through callbacks the host passes in, while captions come back from the
 * host as C strings that are freed here. The window functions each create a form for the given
 * owner, show it and return it. Loading the module also registers the JPEG decoder, and unloading
 * it removes that again.
 */
#include "module/ModuleExports.h"

#include "categories/Categorycodes.h"
#include "experts/Expertedits.h"
#include "platform/pictures/Pictures.h"
#include "query/Expertquerys.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct FreeText {
  // The host must allocate captions with malloc or a relative of it, because free is what releases
  // them.
  void operator()(char* text) const { std::free(text); }
};
// A caption the host allocated; released however the call ends.
using HostText = std::unique_ptr<char, FreeText>;

HostText askCaption(TCaptionCallback caption, void* data, const char* key, const char* defaultCaption)
{
  return HostText(caption(data, key, defaultCaption));
}

// A null caption becomes an empty string; constructing std::string from a null pointer would be
// undefined.
std::string textOf(const HostText& text)
{
  return text ? std::string(text.get()) : std::string();
}

struct MenuItem {
  const char* key;
  const char* defaultCaption;
  const char* exportName;
};

// The host receives exportName only as text, so it must match the extern "C" function below letter
// for letter.
constexpr MenuItem menuItems[] = {
    {"Category", "专业分类", "CategoryCodeForm"},
    {"EvalExpert", "评标专家登记表", "EvaluateExpertForm"},
    {"Quary", "专家查询与抽取", "ExpertQueryForm"},
};

constexpr const char* moduleTables[] = {"TEN_CATEGORY", "TEN_EXPERT", "TEN_ATTEND", "TEN_DOCUMENT"};

// Photos are JPEG files: the decoder is there for as long as the module is loaded.
struct JpegRegistration {
  JpegRegistration()
  {
    auto& registry = plat::PictureRegistry::instance();
    registry.add(QStringLiteral("jpeg"), plat::decodeJpeg);
    registry.add(QStringLiteral("jpg"), plat::decodeJpeg);
  }
  ~JpegRegistration()
  {
    auto& registry = plat::PictureRegistry::instance();
    registry.remove(QStringLiteral("jpeg"));
    registry.remove(QStringLiteral("jpg"));
  }
  JpegRegistration(const JpegRegistration&) = delete;
  JpegRegistration& operator=(const JpegRegistration&) = delete;
};

// Constructed while the library loads, before the host can call an export, and destroyed at unload
// or process exit.
const JpegRegistration jpegRegistration;

} // namespace

extern "C" {

void InvokeInterfaceV10(TLineCallback line, void* lineData, TCaptionCallback caption, void* captionData)
{
  const HostText menuCaption = askCaption(caption, captionData, "Expert", "专家库");
  const std::string menu = textOf(menuCaption);
  for (const auto& item : menuItems) {
    const HostText itemCaption = askCaption(caption, captionData, item.key, item.defaultCaption);
    const std::string itemLine = menu + "|" + textOf(itemCaption) + "=" + item.exportName;
    // If the host returns the default captions, the first line is "专家库|专业分类=CategoryCodeForm". The
    // pointer is good only during the callback.
    line(lineData, itemLine.c_str());
    const std::string separatorLine = menu + "|-";
    line(lineData, separatorLine.c_str());
  }
}

void ModuleTableList(TLineCallback name, void* nameData)
{
  for (const char* table : moduleTables)
    name(nameData, table);
}

TUserForm* CategoryCodeForm(QObject* owner)
{
  auto* form = plat::create<TCategoryCode>(owner);
  form->showForm();
  return form;
}

// The expert editor
TUserForm* EvaluateExpertForm(QObject* owner)
{
  auto* form = plat::create<TExpertEdit>(owner);
  form->showForm();
  return form;
}

// The expert query browser
TUserForm* ExpertQueryForm(QObject* owner)
{
  auto* form = plat::create<TExpertQuery>(owner);
  form->showForm();
  return form;
}

} // extern "C"
