#include "platform/data/Connection.h"
#include "platform/forms/ErrorBoundary.h"
#include "tests/experts/ExpertSheet.h"

#include <algorithm>

namespace {

const QString kIdent = QStringLiteral("110105197503120041");

struct Entry {
  QString caption;
  QString id;
  int image;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& entry)
{
  return out << entry.caption.toStdString() << " " << entry.id.toStdString() << " #" << entry.image;
}

std::vector<Entry> entries(const plat::ListView* list)
{
  std::vector<Entry> found;
  for (int i = 0; i < list->count(); ++i)
    found.push_back({list->caption(i), list->subItem(i, 0), list->imageIndex(i)});
  return found;
}

int indexOf(const plat::ListView* list, const QString& id)
{
  for (int i = 0; i < list->count(); ++i)
    if (list->subItem(i, 0) == id)
      return i;
  return -1;
}

void save(Sheet* sheet)
{
  plat::guarded([&] { sheet->runCommand(tbSave); });
}

// An expert with four specialties, stored out of code order, one of them audited; the sheet is
// opened by an auditor, so both lists are draggable.
class ExpertLists : public ExpertSheetTest {
protected:
  Sheet* openAudited(Rights rights = kEditor)
  {
    addExpert(kIdent, QStringLiteral("李四"), QStringLiteral("Organise"), QStringLiteral("'北京大学'"));
    addAttend(kIdent, QStringLiteral("02."), false);
    addAttend(kIdent, QStringLiteral("01.02."), false);
    addAttend(kIdent, QStringLiteral("01."), true);
    addAttend(kIdent, QStringLiteral("01.01."), false);
    Sheet* sheet = openSheet(rights, kIdent);
    sheet->audited()->setDragEnabled(true);
    sheet->applied()->setDragEnabled(true);
    return sheet;
  }
  void move(plat::ListView* from, plat::ListView* to, const QString& id)
  {
    from->selectOnly(indexOf(from, id));
    dropOnto(to, from);
  }
};

TEST_P(ExpertLists, load_in_code_order_with_names_and_images)
{
  Sheet* sheet = openAudited();
  EXPECT_EQ(entries(sheet->audited()),
            (std::vector<Entry>{{QStringLiteral("工程类"), QStringLiteral("01."), folderImage()}}));
  EXPECT_EQ(entries(sheet->applied()),
            (std::vector<Entry>{{QStringLiteral("土建"), QStringLiteral("01.01."), itemImage()},
                                {QStringLiteral("安装"), QStringLiteral("01.02."), itemImage()},
                                {QStringLiteral("货物"), QStringLiteral("02."), folderImage()}}));
  EXPECT_FALSE(sheet->categoriesChanged());
  EXPECT_FALSE(host->toolState(sheet, tbDelete));
  sheet->applied()->selectOnly(1);
  EXPECT_TRUE(host->toolState(sheet, tbDelete));
  sheet->applied()->selectOnly(-1);
  EXPECT_FALSE(host->toolState(sheet, tbDelete));
}

TEST_P(ExpertLists, drop_on_the_same_list_changes_nothing)
{
  Sheet* sheet = openAudited();
  const auto before = entries(sheet->applied());
  move(sheet->applied(), sheet->applied(), QStringLiteral("01.01."));
  EXPECT_EQ(entries(sheet->applied()), before);
  EXPECT_EQ(sheet->audited()->count(), 1);
  EXPECT_FALSE(sheet->categoriesChanged());
  EXPECT_FALSE(host->toolState(sheet, tbSave));
}

TEST_P(ExpertLists, move_to_audited_list_is_stored_as_audited_and_leaves_the_expert_row_alone)
{
  Sheet* sheet = openAudited();
  // Another user changes the row meanwhile: a write of the expert's row would meet it
  db().exec(QStringLiteral("UPDATE TEN_EXPERT SET Organise = '清华大学' WHERE Ident = '%1'").arg(kIdent));

  move(sheet->applied(), sheet->audited(), QStringLiteral("01.01."));
  EXPECT_EQ(entries(sheet->audited()),
            (std::vector<Entry>{{QStringLiteral("工程类"), QStringLiteral("01."), folderImage()},
                                {QStringLiteral("土建"), QStringLiteral("01.01."), itemImage()}}));
  EXPECT_EQ(sheet->applied()->count(), 2);
  EXPECT_TRUE(sheet->categoriesChanged());
  EXPECT_TRUE(host->toolState(sheet, tbSave));

  save(sheet);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(attends(kIdent), (std::vector<std::pair<QString, int>>{{QStringLiteral("01."), 1},
                                                                   {QStringLiteral("01.01."), 1},
                                                                   {QStringLiteral("01.02."), 0},
                                                                   {QStringLiteral("02."), 0}}));
  EXPECT_EQ(db().select(QStringLiteral("SELECT Organise FROM TEN_EXPERT")).at(0).at(0).toString(),
            QStringLiteral("清华大学"));
  EXPECT_FALSE(sheet->categoriesChanged());
  EXPECT_FALSE(host->toolState(sheet, tbSave));
}

TEST_P(ExpertLists, removed_and_doubled_entries_are_stored_as_shown)
{
  Sheet* sheet = openAudited();
  // The same category in both lists ends as one audited row
  sheet->addSpecialty(true, {QStringLiteral("安装"), {QStringLiteral("01.02.")}, itemImage()});
  sheet->applied()->selectOnly(indexOf(sheet->applied(), QStringLiteral("02.")));
  plat::guarded([&] { sheet->runCommand(tbDelete); });
  EXPECT_EQ(sheet->applied()->count(), 2);
  EXPECT_TRUE(host->toolState(sheet, tbSave));
  save(sheet);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(attends(kIdent),
            (std::vector<std::pair<QString, int>>{
                {QStringLiteral("01."), 1}, {QStringLiteral("01.01."), 0}, {QStringLiteral("01.02."), 1}}));

  // Removing the last applied specialties leaves no unaudited row
  while (sheet->applied()->count() > 0) {
    sheet->applied()->selectOnly(0);
    plat::guarded([&] { sheet->runCommand(tbDelete); });
  }
  save(sheet);
  EXPECT_EQ(attends(kIdent), (std::vector<std::pair<QString, int>>{{QStringLiteral("01."), 1},
                                                                   {QStringLiteral("01.02."), 1}}));
}

TEST_P(ExpertLists, erase_is_offered_after_a_save_only_without_audited_entries)
{
  Sheet* sheet = openAudited();
  EXPECT_FALSE(host->toolState(sheet, tbErase));
  move(sheet->audited(), sheet->applied(), QStringLiteral("01."));
  save(sheet);
  EXPECT_TRUE(host->toolState(sheet, tbErase));
  EXPECT_EQ(attends(kIdent).front(), std::make_pair(QStringLiteral("01."), 0));

  move(sheet->applied(), sheet->audited(), QStringLiteral("02."));
  save(sheet);
  EXPECT_FALSE(host->toolState(sheet, tbErase));
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(attends(kIdent).back(), std::make_pair(QStringLiteral("02."), 1));
}

TEST_P(ExpertLists, refused_list_query_shows_no_record_rather_than_empty_lists)
{
  addExpert(kIdent, QStringLiteral("李四"));
  addAttend(kIdent, QStringLiteral("01."), true);
  Sheet* sheet = openSheet(kEditor, {});
  host->failNextOpen = true;
  EXPECT_FALSE(sheet->LoadExpert(kIdent));
  EXPECT_EQ(host->openErrors.size(), 1);
  EXPECT_FALSE(sheet->data()->active());
  EXPECT_EQ(sheet->audited()->count(), 0);
  EXPECT_EQ(sheet->caption(), QStringLiteral("专家登记表  -  [未打开]"));
  EXPECT_FALSE(host->toolState(sheet, tbSave));
  EXPECT_FALSE(host->toolState(sheet, tbErase));

  // Read again, he is shown whole
  ASSERT_TRUE(sheet->LoadExpert(kIdent));
  EXPECT_EQ(sheet->audited()->count(), 1);
  EXPECT_EQ(sheet->caption(), QStringLiteral("专家登记表  -  李四"));
}

TEST_P(ExpertLists, a_new_expert_with_one_specialty_is_saved_in_six_statements)
{
  Sheet* sheet = openSheet(kEditor, {});
  typeInto(sheet->edit("V_Name"), QStringLiteral("张三"));
  pressEnter(sheet->edit("V_Name"));
  typeInto(sheet->edit("V_Ident"), kIdent);
  pressEnter(sheet->edit("V_Ident"));
  sheet->addSpecialty(false, {QStringLiteral("货物"), {QStringLiteral("02.")}, itemImage()});
  QStringList statements;
  plat::Connection& connection = plat::Connection::forString(db().connectionString());
  connection.setStatementHook([&](const QString& statement) { statements << statement.simplified(); });
  save(sheet);
  connection.setStatementHook({});
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

  // The row and its read-back; the expert taken, his rows compared, the one written; the lists
  // as stored
  EXPECT_EQ(statements.size(), 6) << statements.join(QLatin1Char('\n')).toStdString();
  // The record with its photo travels once: the sheet does not open it again
  const auto photoReads = std::count_if(statements.begin(), statements.end(), [](const QString& statement) {
    return statement.startsWith(QLatin1String("SELECT")) &&
           (statement.contains(QLatin1String("Photo"), Qt::CaseInsensitive) ||
            statement.contains(QLatin1Char('*')));
  });
  EXPECT_EQ(photoReads, 1);
  EXPECT_FALSE(statements.join(QLatin1Char('\n')).contains(QLatin1String("DELETE")));
  EXPECT_EQ(attends(kIdent), (std::vector<std::pair<QString, int>>{{QStringLiteral("02."), 0}}));
  EXPECT_EQ(sheet->caption(), QStringLiteral("专家登记表  -  张三"));
  EXPECT_EQ(entries(sheet->applied()),
            (std::vector<Entry>{{QStringLiteral("货物"), QStringLiteral("02."), folderImage()}}));
  EXPECT_FALSE(sheet->categoriesChanged());
  EXPECT_FALSE(host->toolState(sheet, tbSave));
  EXPECT_TRUE(host->toolState(sheet, tbErase));
}

INSTANTIATE_TEST_SUITE_P(Backends, ExpertLists, allBackends(), backendName);

} // namespace
