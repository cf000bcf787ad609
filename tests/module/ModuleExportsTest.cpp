/*
 * Plays the host of the module's exported functions and compares what they hand back. A MenuHost
 * records the calls made with its data word, and MenuRun passes two of them to the menu function,
 * one for lines and one for captions. The menu, table list and form variable tests use the code
 * linked into this executable, while the ModuleLibrary tests load the built plugin with dlopen.
 * The picture registry is shared with the loaded plugin, so the last test empties the two JPEG
 * entries before loading and puts them back at the end.
 */
#include "module/ModuleExports.h"

#include "module/FormVariables.h"
#include "platform/pictures/Pictures.h"

#include <gtest/gtest.h>

#include <QObject>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <malloc.h>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// What the host side of the menu protocol saw.
struct MenuHost {
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, std::string>> captionRequests; // key, default
  // Filled before a line can be refused, so after a throw it holds one entry more than lines.
  std::vector<void*> lineWords;
  std::vector<void*> captionWords;
  std::function<std::string(const std::string& key, const std::string& defaultCaption)> answer =
      [](const std::string&, const std::string& defaultCaption) { return defaultCaption; };
  // With -1 no count of stored lines can match, so nothing is thrown.
  int throwAtLine = -1;      // the line callback throws when it receives this line (0-based)
  size_t captionPadding = 0; // extra bytes in every caption allocation
};

MenuHost* hostOf(void* word)
{
  return static_cast<MenuHost*>(word);
}

void receiveLine(void* data, const char* text)
{
  auto* host = hostOf(data);
  host->lineWords.push_back(data);
  if (static_cast<int>(host->lines.size()) == host->throwAtLine)
    throw std::runtime_error("line refused");
  host->lines.emplace_back(text);
}

// Hands out a malloc block that the receiver has to free; the release test below checks this for
// runs that end in an exception. The copied length is the size plus one, for the terminating zero,
// and the padding behind it stays unwritten.
char* giveCaption(void* data, const char* key, const char* defaultCaption)
{
  auto* host = hostOf(data);
  host->captionWords.push_back(data);
  host->captionRequests.emplace_back(key, defaultCaption);
  const std::string text = host->answer(key, defaultCaption);
  auto* result = static_cast<char*>(std::malloc(text.size() + 1 + host->captionPadding));
  std::memcpy(result, text.c_str(), text.size() + 1);
  return result;
}

// The line and the caption callbacks get different hosts, so a mixed-up data word shows.
struct MenuRun {
  MenuHost lines;
  MenuHost captions;
  // The function is a parameter so that the same two hosts can drive the linked copy or one found
  // with dlsym.
  void run(TInvokeInterfaceV10 invoke = InvokeInterfaceV10)
  {
    invoke(receiveLine, &lines, giveCaption, &captions);
  }
};

const std::vector<std::string> defaultMenu = {
    "专家库|专业分类=CategoryCodeForm",         "专家库|-",
    "专家库|评标专家登记表=EvaluateExpertForm", "专家库|-",
    "专家库|专家查询与抽取=ExpertQueryForm",    "专家库|-",
};

} // namespace

TEST(MenuLines, default_captions_give_six_lines_each_item_followed_by_a_separator)
{
  MenuRun menu;
  menu.run();
  EXPECT_EQ(menu.lines.lines, defaultMenu);
}

TEST(MenuLines, four_captions_are_asked_once_each_in_order)
{
  MenuRun menu;
  menu.run();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Expert", "专家库"},
      {"Category", "专业分类"},
      {"EvalExpert", "评标专家登记表"},
      {"Quary", "专家查询与抽取"},
  };
  EXPECT_EQ(menu.captions.captionRequests, expected);
  EXPECT_TRUE(menu.captions.lines.empty());
  EXPECT_TRUE(menu.lines.captionRequests.empty());
}

TEST(MenuLines, data_words_come_back_unchanged_on_every_call)
{
  MenuRun menu;
  menu.run();
  ASSERT_EQ(menu.lines.lineWords.size(), 6u);
  ASSERT_EQ(menu.captions.captionWords.size(), 4u);
  for (void* word : menu.lines.lineWords)
    EXPECT_EQ(word, &menu.lines);
  for (void* word : menu.captions.captionWords)
    EXPECT_EQ(word, &menu.captions);
}

TEST(MenuLines, host_captions_are_used_unchanged_without_escaping)
{
  MenuRun menu;
  // The menu caption holds a bar and an equals sign, the two characters the line format itself
  // uses. The other captions become their key in angle brackets, so "Quary" gives "<Quary>" and
  // shows which answer landed in which line.
  menu.captions.answer = [](const std::string& key, const std::string&) {
    return key == "Expert" ? std::string("Ex|pert=") : "<" + key + ">";
  };
  menu.run();
  const std::vector<std::string> expected = {
      "Ex|pert=|<Category>=CategoryCodeForm",     "Ex|pert=|-",
      "Ex|pert=|<EvalExpert>=EvaluateExpertForm", "Ex|pert=|-",
      "Ex|pert=|<Quary>=ExpertQueryForm",         "Ex|pert=|-",
  };
  EXPECT_EQ(menu.lines.lines, expected);
}

TEST(MenuLines, empty_menu_caption_gives_lines_that_begin_with_the_bar)
{
  MenuRun menu;
  menu.captions.answer = [](const std::string& key, const std::string& defaultCaption) {
    return key == "Expert" ? std::string() : defaultCaption;
  };
  menu.run();
  const std::vector<std::string> expected = {
      "|专业分类=CategoryCodeForm",      "|-", "|评标专家登记表=EvaluateExpertForm", "|-",
      "|专家查询与抽取=ExpertQueryForm", "|-",
  };
  EXPECT_EQ(menu.lines.lines, expected);
}

TEST(MenuLines, an_error_of_a_callback_reaches_the_host_after_the_captions_are_released)
{
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer owns the heap statistics here; a caption dropped on the way out is a leak.
  for (int throwAt : {0, 2, 5}) {
    MenuRun menu;
    menu.lines.throwAtLine = throwAt;
    EXPECT_THROW(menu.run(), std::runtime_error) << "throwing at line " << throwAt;
    EXPECT_EQ(menu.lines.lines.size(), static_cast<size_t>(throwAt));
  }
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "a caption was not released";
#else
  // Captions big enough that holding one shows in the heap statistics.
  constexpr size_t padding = 512 * 1024;
  // Adds the bytes in use on the heap to those in mapped blocks, because malloc may serve a block
  // of this size from either place.
  auto inUse = [] {
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  for (int throwAt : {0, 2, 5}) {
    MenuRun menu;
    menu.captions.captionPadding = padding;
    menu.lines.throwAtLine = throwAt;
    const size_t before = inUse();
    EXPECT_THROW(menu.run(), std::runtime_error) << "throwing at line " << throwAt;
    const size_t after = inUse();
    // Half a padding, 256 KiB, leaves room for the small allocations of the run itself, while one
    // caption still held would add at least 512 KiB.
    EXPECT_LT(after, before + padding / 2) << "a caption is still held after line " << throwAt;
    EXPECT_EQ(menu.lines.lines.size(), static_cast<size_t>(throwAt));
  }
#endif
}

TEST(TableList, four_names_in_order_ending_with_the_document_table)
{
  MenuHost host;
  // The table list speaks through the same kind of line callback as the menu, so the host's
  // recorder serves here too.
  ModuleTableList(receiveLine, &host);
  const std::vector<std::string> expected = {"TEN_CATEGORY", "TEN_EXPERT", "TEN_ATTEND", "TEN_DOCUMENT"};
  EXPECT_EQ(host.lines, expected);
  for (void* word : host.lineWords)
    EXPECT_EQ(word, &host);
}

TEST(FormVariables, all_start_null)
{
  const std::pair<const char*, QObject*> variables[] = {
      {"_CategoryCode", CategoryCode}, {"_ExpertEdit", ExpertEdit},     {"_ExpertOpen", ExpertOpen},
      {"_ExpertQuery", ExpertQuery},   {"_SelectAttend", SelectAttend}, {"_SelectCategory", SelectCategory},
      {"_TenExpert", TenExpert},       {"_UserForm", UserForm},
  };
  for (const auto& [name, value] : variables)
    EXPECT_EQ(value, nullptr) << name;
}

TEST(Pictures, the_module_registers_the_jpeg_extensions)
{
  const auto& registry = plat::PictureRegistry::instance();
  EXPECT_TRUE(registry.knows(QStringLiteral("jpeg")));
  EXPECT_TRUE(registry.knows(QStringLiteral("jpg")));
  EXPECT_TRUE(registry.knows(QStringLiteral("JPG")));
}

namespace {

// Looked up by these plain names with dlsym, so the exports must keep them unmangled.
const char* const entryPoints[] = {"InvokeInterfaceV10", "ModuleTableList", "TableMaintenance",
                                   "CategoryCodeForm"};
const char* const formVariables[] = {"_CategoryCode", "_ExpertEdit",     "_ExpertOpen", "_ExpertQuery",
                                     "_SelectAttend", "_SelectCategory", "_TenExpert",  "_UserForm"};

std::string modulePath()
{
  return std::string(EXPERT_BUILD_BIN) + "/libexpertmodule.so";
}

} // namespace

TEST(ModuleLibrary, the_built_plugin_exports_its_entry_points_and_null_form_variables)
{
  // RTLD_NOW resolves the functions at load time, so an unresolved one fails here and not at a
  // later call. RTLD_LOCAL keeps the plugin's symbols out of the lookups of libraries loaded
  // afterwards.
  void* module = dlopen(modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  for (const char* name : entryPoints)
    EXPECT_NE(dlsym(module, name), nullptr) << name;
  for (const char* name : formVariables) {
    // For a variable dlsym gives its address, hence the pointer to a pointer: the address must
    // exist while the value stored there is null.
    auto* variable = static_cast<QObject**>(dlsym(module, name));
    ASSERT_NE(variable, nullptr) << name;
    EXPECT_EQ(*variable, nullptr) << name;
  }

  auto invoke = reinterpret_cast<TInvokeInterfaceV10>(dlsym(module, "InvokeInterfaceV10"));
  ASSERT_NE(invoke, nullptr);
  MenuRun menu;
  menu.run(invoke);
  EXPECT_EQ(menu.lines.lines, defaultMenu);
  EXPECT_EQ(dlclose(module), 0);
}

TEST(ModuleLibrary, loading_registers_the_jpeg_decoder_and_unloading_removes_it)
{
  auto& registry = plat::PictureRegistry::instance();
  // The executable has registered both names at its own start-up; unless they go first, the checks
  // after dlopen would pass without the plugin doing anything.
  registry.remove(QStringLiteral("jpeg"));
  registry.remove(QStringLiteral("jpg"));

  void* module = dlopen(modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  EXPECT_TRUE(registry.knows(QStringLiteral("jpeg")));
  EXPECT_TRUE(registry.knows(QStringLiteral("jpg")));
  ASSERT_EQ(dlclose(module), 0);

  // RTLD_NOLOAD loads nothing and gives a handle just for a library still in memory, so null
  // proves the unloading. Without that proof the two checks below would say nothing about the
  // plugin's clean-up.
  const bool unloaded = dlopen(modulePath().c_str(), RTLD_NOW | RTLD_NOLOAD) == nullptr;
  ASSERT_TRUE(unloaded) << "the module stayed in memory after dlclose";
  EXPECT_FALSE(registry.knows(QStringLiteral("jpeg")));
  EXPECT_FALSE(registry.knows(QStringLiteral("jpg")));

  // This executable carries the module's code too: give back what its own start-up registered.
  registry.add(QStringLiteral("jpeg"), plat::decodeJpeg);
  registry.add(QStringLiteral("jpg"), plat::decodeJpeg);
}
