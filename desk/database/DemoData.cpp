/*
 * Fills one tenant's register with made-up categories, experts and their specialties. fill()
 * refuses a tenant that already has data, then writes the three tables in one transaction.
 * Categories go first, since the ids built there are collected and handed out to the experts
 * afterwards. Values are derived from the expert's index with remainders, so runs give the same
 * rows apart from the dates counted from today.
 */
#include "desk/database/DemoData.h"

#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/Transaction.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <array>
#include <stdexcept>
#include <vector>

namespace desk {

namespace {

// item is the code within the parent alone; fill() joins it to the parent's id. level also serves
// as the index into levelIds, so it must stay within 0 to 2. experts is written as it stands and
// is not counted from the specialties assigned later.
struct Category {
  const char* item;
  const char* name;
  int level; // 0 top, 1 class below it, 2 specialty
  bool isClass;
  int experts;
};

// Listed depth first: each entry's parent is the nearest earlier entry one level up.
const std::array<Category, 17> categories = {{
    {"01", "工程类", 0, true, 0},
    {"01", "土建工程", 1, true, 0},
    {"01", "房屋建筑", 2, false, 5},
    {"02", "道路桥梁", 2, false, 5},
    {"02", "水利工程", 1, true, 0},
    {"01", "水工结构", 2, false, 5},
    {"02", "农田水利", 2, false, 3},
    {"02", "货物类", 0, true, 0},
    {"01", "信息技术", 1, true, 0},
    {"01", "计算机设备", 2, false, 5},
    {"02", "软件开发", 2, false, 7},
    {"02", "医疗设备", 1, true, 0},
    {"01", "影像设备", 2, false, 5},
    {"03", "服务类", 0, true, 0},
    {"01", "咨询服务", 1, true, 0},
    {"01", "工程造价", 2, false, 5},
    {"02", "法律咨询", 2, false, 3},
}};

const std::array<const char*, 30> names = {
    {"王建国", "李秀英", "张伟", "刘洋", "陈静", "杨帆", "赵磊", "黄敏", "周杰", "吴芳",
     "徐强",   "孙丽",   "胡军", "朱红", "高峰", "林婷", "何勇", "郭霞", "马超", "罗娟",
     "梁斌",   "宋佳",   "郑涛", "谢萍", "韩冰", "唐明", "冯雪", "于波", "董慧", "萧然"}};

const std::array<const char*, 5> employers = {{"市建筑设计研究院", "省水利水电勘测设计院", "华信软件有限公司",
                                               "市第一人民医院", "正衡工程造价咨询事务所"}};
// Runs parallel to employers: the same index picks both, so a new employer needs its entry here.
const std::array<const char*, 5> properties = {{"事业单位", "事业单位", "民营企业", "事业单位", "合伙企业"}};
const std::array<const char*, 4> titles = {{"高级工程师", "正高级工程师", "工程师", "研究员"}};
const std::array<const char*, 4> schools = {{"同济大学", "河海大学", "浙江大学", "中国政法大学"}};

// A national identity number of 18 characters with its check character.
QString identity(const QDate& birthday, int sequence, bool male)
{
  // Two numbers per sequence, even for women and odd for men, keep identities distinct even with
  // equal birthdays: sequence 1 gives 102 or 103. The three digits last for 500 sequences;
  // sequence 500 comes back to 100.
  int order = 100 + sequence * 2;
  if (male)
    order += 1; // the sex digit is odd for men
  // 6 + 8 + 3 digits make the 17 that the weights expect.
  const QString body = QStringLiteral("110101") + birthday.toString(QStringLiteral("yyyyMMdd")) +
                       QString::number(order % 1000).rightJustified(3, '0');
  static const std::array<int, 17> weights = {{7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2}};
  int sum = 0;
  for (int i = 0; i < 17; ++i)
    sum += body.at(i).digitValue() * weights.at(static_cast<size_t>(i));
  // Indexed by the weighted sum modulo 11. For the first expert, born 1958-01-01 with order 101,
  // the sum is 114, the remainder 4 and the check character 8.
  static const char* checks = "10X98765432";
  return body + QLatin1Char(checks[sum % 11]);
}

void openTenant(plat::Table& table, const QString& name, int inc)
{
  // The filter limits the dataset to one tenant, so isEmpty() in tenantHasData() speaks for that
  // tenant alone. fill() still sets Inc itself on the rows it appends.
  table.setTableName(name);
  table.setFilter({{QStringLiteral("Inc"), inc}});
  table.setFiltered(true);
  table.open();
}

} // namespace

DemoData::DemoData(QString connectionString, int inc)
    : connectionString_(std::move(connectionString)), inc_(inc)
{
}

int DemoData::expertCount() const
{
  return static_cast<int>(names.size());
}

bool DemoData::tenantHasData() const
{
  // A row in either table is enough: categories without experts count as data too.
  for (const auto* name : {"TEN_CATEGORY", "TEN_EXPERT"}) {
    plat::Table table;
    table.setConnectionString(connectionString_);
    openTenant(table, QLatin1String(name), inc_);
    if (!table.isEmpty())
      return true;
  }
  return false;
}

void DemoData::fill()
{
  // Checked before the transaction begins, so a refusal has nothing to undo.
  if (tenantHasData())
    throw std::runtime_error(
        QStringLiteral("单位 %1 已有专家库数据，示例数据未写入").arg(inc_).toStdString());

  // The sample register goes in whole or not at all.
  plat::Transaction transaction(plat::Connection::forString(connectionString_));
  plat::Table category;
  category.setConnectionString(connectionString_);
  openTenant(category, QStringLiteral("TEN_CATEGORY"), inc_);
  // Holds the id of the latest entry at each level, which the depth-first list makes the parent of
  // the next deeper one.
  std::array<QString, 3> levelIds;
  QStringList specialties;
  for (const Category& entry : categories) {
    const QString parent =
        entry.level == 0 ? QStringLiteral(".") : levelIds.at(static_cast<size_t>(entry.level - 1));
    // A top entry stores a dot as its parent, but the dot is left out of its id. So 工程类 gets
    // "01.", 土建工程 "01.01." and 道路桥梁 "01.01.02.", and 水利工程 then moves the second level on to
    // "01.02.".
    const QString id = (entry.level == 0 ? QString() : parent) + QLatin1String(entry.item) + '.';
    levelIds.at(static_cast<size_t>(entry.level)) = id;
    category.append();
    category.fieldByName(QStringLiteral("Inc")).setValue(inc_);
    category.fieldByName(QStringLiteral("Id")).setValue(id);
    category.fieldByName(QStringLiteral("Item")).setValue(QString::fromUtf8(entry.item));
    category.fieldByName(QStringLiteral("Name")).setValue(QString::fromUtf8(entry.name));
    category.fieldByName(QStringLiteral("Parent")).setValue(parent);
    category.fieldByName(QStringLiteral("IsClass")).setValue(entry.isClass ? 1 : 0);
    category.fieldByName(QStringLiteral("Experts")).setValue(entry.experts);
    category.post();
    // Experts are assigned to specialties and not to classes; the list ends up with 9 ids.
    if (!entry.isClass)
      specialties.append(id);
  }

  plat::Table expert;
  expert.setConnectionString(connectionString_);
  openTenant(expert, QStringLiteral("TEN_EXPERT"), inc_);
  plat::Table attend;
  attend.setConnectionString(connectionString_);
  openTenant(attend, QStringLiteral("TEN_ATTEND"), inc_);
  const QDate today = QDate::currentDate();
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    const bool male = i % 3 != 1;
    // The day stays within 1 to 28, so the date exists in any month. As 7 and 30 share no factor,
    // the 30 experts get 30 different years from 1958 to 1987; index 5 is born on 1963-06-26.
    const QDate birthday(1958 + (i * 7) % 30, 1 + i % 12, 1 + (i * 5) % 28);
    const QString ident = identity(birthday, i, male);
    const size_t employer = static_cast<size_t>(i) % employers.size();
    expert.append();
    expert.fieldByName(QStringLiteral("Inc")).setValue(inc_);
    expert.fieldByName(QStringLiteral("Ident")).setValue(ident);
    expert.fieldByName(QStringLiteral("Name")).setValue(QString::fromUtf8(names.at(static_cast<size_t>(i))));
    expert.fieldByName(QStringLiteral("Sex")).setValue(male ? 0 : 1);
    expert.fieldByName(QStringLiteral("Birthday")).setValue(QDateTime(birthday, QTime(0, 0)));
    expert.fieldByName(QStringLiteral("Organise")).setValue(QString::fromUtf8(employers.at(employer)));
    expert.fieldByName(QStringLiteral("Property")).setValue(QString::fromUtf8(properties.at(employer)));
    expert.fieldByName(QStringLiteral("School"))
        .setValue(QString::fromUtf8(schools.at(static_cast<size_t>(i) % schools.size())));
    expert.fieldByName(QStringLiteral("JobTitle"))
        .setValue(QString::fromUtf8(titles.at(static_cast<size_t>(i) % titles.size())));
    expert.fieldByName(QStringLiteral("JobList")).setValue(QStringLiteral("从事专业 %1").arg(i % 6 + 1));
    expert.fieldByName(QStringLiteral("Address")).setValue(QStringLiteral("人民路 %1 号").arg(10 + i));
    expert.fieldByName(QStringLiteral("CallOn")).setValue(QStringLiteral("138%1").arg(10000000 + i * 7919));
    expert.fieldByName(QStringLiteral("EnterFor"))
        .setValue(i % 2 ? QStringLiteral("单位推荐") : QStringLiteral("个人申请"));
    expert.fieldByName(QStringLiteral("Opinion")).setValue(i % 2);
    expert.fieldByName(QStringLiteral("AskDate")).setValue(QDateTime(today.addDays(-30 - i), QTime(0, 0)));
    expert.fieldByName(QStringLiteral("Resume"))
        .setValue(QStringLiteral("%1年参加工作。").arg(birthday.year() + 23));
    // Indexes 5, 16 and 27 are disabled. Indexes 4, 13 and 22 get a CanAttend date 34, 43 and 52
    // days ahead; for the others that field is not set.
    expert.fieldByName(QStringLiteral("Disabled")).setValue(i % 11 == 5 ? 1 : 0);
    if (i % 9 == 4)
      expert.fieldByName(QStringLiteral("CanAttend")).setValue(QDateTime(today.addDays(30 + i), QTime(0, 0)));
    expert.post();

    // An audited specialty for most, and an applied one that is still to be audited.
    const QString audited = specialties.at(i % specialties.size());
    // An offset of 3 among 9 specialties keeps this one different from the audited one, so no
    // expert holds the same specialty twice. Index 7 gets positions 7 and 1.
    const QString applied = specialties.at((i + 3) % specialties.size());
    // Indexes 6, 13, 20 and 27 get the applied specialty alone, so the sample also has experts
    // with nothing audited.
    const std::vector<std::pair<QString, int>> held =
        i % 7 == 6 ? std::vector<std::pair<QString, int>>{{applied, 0}}
                   : std::vector<std::pair<QString, int>>{{audited, 1}, {applied, 0}};
    for (const auto& [id, auditing] : held) {
      attend.append();
      attend.fieldByName(QStringLiteral("Inc")).setValue(inc_);
      attend.fieldByName(QStringLiteral("Expert")).setValue(ident);
      attend.fieldByName(QStringLiteral("Category")).setValue(id);
      attend.fieldByName(QStringLiteral("Auditing")).setValue(auditing);
      attend.post();
    }
  }
  category.close();
  expert.close();
  attend.close();
  // An exception before this line leaves the transaction uncommitted. The tables are declared
  // after it and are therefore destroyed before it.
  transaction.commit();
}

} // namespace desk
