// An extension that stands in for a real one: one menu item, one table, one window. It is built
// into a plug-in of its own (libexperttestmodule.so), beside the module's code.
#include "extensions/ExtensionSwitch.h"
#include "extensions/Extensions.h"
#include "host/Userforms.h"

namespace {

QStringList noteLines(const ext::ColumnTypes& t)
{
  return {
      QStringLiteral("CREATE TABLE TEN_TEST_NOTE"),
      QStringLiteral("(Inc ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",Expert ") + t.S + QStringLiteral("(18) NOT NULL"),
      QStringLiteral(",Note ") + t.S + QStringLiteral("(64)") + t.N,
      QStringLiteral(",CONSTRAINT PK_TEN_TEST_NOTE PRIMARY KEY (Inc, Expert)"),
      QStringLiteral(
          ",CONSTRAINT FK_TEN_TEST_NOTE FOREIGN KEY (Inc, Expert) REFERENCES TEN_EXPERT (Inc, Ident))"),
  };
}

const ext::Extension testExtension{
    {{"TestNote", "测试扩展", "TestNoteForm"}},
    {{"TEN_TEST_NOTE", noteLines}},
};

const ext::ExtensionRegistration registration(testExtension);

} // namespace

extern "C" TUserForm* TestNoteForm(QObject* owner)
{
  if (!ext::extensionsOn())
    return nullptr;
  auto* form = plat::create<TUserForm>(owner);
  form->setFormStyle(plat::FormStyle::MdiChild);
  form->setCaption(QStringLiteral("测试扩展"));
  form->showForm();
  return form;
}
