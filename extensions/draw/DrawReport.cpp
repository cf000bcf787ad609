/*
 * Turns one draw record into a report to print and sign. pages() lays the record out as plain
 * data, document() maps that data onto print fields, tables, page breaks and the closing seal, and
 * writePdf() prints the result to a PDF file. The helpers at the top translate idents and
 * exclusion rules into the words the tables show. Each call builds its result anew from the record
 * held since construction, so nothing has to be called in a set order.
 */
#include "extensions/draw/DrawReport.h"

#include "extensions/draw/ReportSeal.h"
#include "platform/printing/PrintFields.h"
#include "platform/printing/PrintTable.h"

#include <QMap>
#include <QPrinter>

#include <utility>

namespace draw {

namespace {

// Empty when the ident holds no seat on the panel; pages() relies on that to tell an alternate who
// was called up from one who was not.
QString seatOf(const DrawRecord& r, const QString& ident)
{
  for (const auto* member : r.panel())
    if (member->ident == ident)
      return QString::number(member->seat);
  return {};
}

// An ident found among none of the picks comes back unchanged, so the row still says who is meant.
QString nameOf(const DrawRecord& r, const QString& ident)
{
  for (const auto& p : r.picks)
    if (p.ident == ident)
      return p.name;
  return ident;
}

// Cleared has a wording too: a similar name that was confirmed as no reason to stay away. The
// counts built from these labels therefore take in people who were not left out.
QString reasonKind(DrawRecord::Exclusion::Rule rule)
{
  using Rule = DrawRecord::Exclusion::Rule;
  switch (rule) {
  case Rule::Named:
    return QStringLiteral("指定回避");
  case Rule::Employer:
    return QStringLiteral("工作单位与招标人或投标单位相同");
  case Rule::Confirmed:
    return QStringLiteral("工作单位名称相近，经确认回避");
  case Rule::Cleared:
    return QStringLiteral("名称相近，经确认无需回避");
  case Rule::Unregistered:
    return QStringLiteral("指定回避，身份证号码不在专家库中");
  case Rule::Suspended:
    return QStringLiteral("暂停抽取（名单附后）");
  case Rule::Unavailable:
    return QStringLiteral("暂不能出席（名单附后）");
  }
  // Reached only for a value outside the cases above, which a rule cast from a stored number could
  // hold; its row then has a blank label.
  return {};
}

// Takes just the two rules whose label promises an attached list; the other exclusions appear in
// the report as counts.
std::vector<QStringList> statusRows(const DrawRecord& r)
{
  using Rule = DrawRecord::Exclusion::Rule;
  std::vector<QStringList> rows;
  for (const auto& e : r.exclusions) {
    if (e.rule == Rule::Suspended || e.rule == Rule::Unavailable)
      rows.push_back({e.name, e.organise, e.reason});
  }
  return rows;
}

} // namespace

DrawReport::DrawReport(DrawRecord record) : record_(std::move(record)) {}

QString DrawReport::title() const
{
  return QStringLiteral("评标专家抽取记录");
}

std::vector<DrawReport::Page> DrawReport::pages() const
{
  const DrawRecord& r = record_;
  Page first;
  // mid() gives the whole list when it is shorter than the limit. With 12 bidders the first 10 are
  // joined here and the note below adds the total of 12; with exactly 10 there is neither a note
  // nor a second page.
  QString bidders = r.project.bidders.mid(0, biddersOnFirstPage).join(QStringLiteral("；"));
  const qsizetype total = r.project.bidders.size();
  if (total > biddersOnFirstPage)
    bidders += QStringLiteral(" 等 %1 家（全部名单见第 2 页）").arg(total);
  first.rows = {
      {QStringLiteral("招标项目名称"), r.project.name, true},
      {QStringLiteral("编号"), r.project.number},
      {QStringLiteral("招标人"), r.project.tenderer},
      {QStringLiteral("评标时间、地点"),
       (r.project.evalTime + QLatin1Char(' ') + r.project.evalPlace).trimmed(), true},
      {QStringLiteral("投标单位"), bidders, true},
      {QStringLiteral("抽取时间"), r.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
      {QStringLiteral("操作人"),
       r.dbUser.isEmpty() ? r.osUser
                          : r.osUser + QStringLiteral("（数据库用户 ") + r.dbUser + QStringLiteral("）")},
      {QStringLiteral("专业"), r.categoryName + QStringLiteral("（") + r.category + QStringLiteral("）")},
      {QStringLiteral("候选专家"), QStringLiteral("%1 人").arg(r.candidates.size())},
      {QStringLiteral("专家组人数"),
       QStringLiteral("%1 人，备选 %2 人，%3")
           .arg(r.panelSize)
           .arg(r.alternates)
           .arg(r.onePerEmployer ? QStringLiteral("同一单位只抽一人") : QStringLiteral("不限同一单位")),
       true},
  };

  Table members{QStringLiteral("专家组成员"),
                {QStringLiteral("序号"), QStringLiteral("姓名"), QStringLiteral("工作单位"),
                 QStringLiteral("联系方式"), QStringLiteral("抽取方式")},
                {}};
  for (const auto* m : r.panel()) {
    // A set index means a random pick. It counts from 0 and is printed from 1: index 4 among 37
    // candidates reads as 5 / 37. Without an index the member was chosen directly and the reason
    // stands in its place.
    const QString how = m->index
                            ? QStringLiteral("随机（第 %1 / %2 位）").arg(*m->index + 1).arg(m->candidates)
                            : QStringLiteral("直接选定：") + m->reason;
    members.rows.push_back({QString::number(m->seat), m->name, m->organise, m->callOn, how});
  }
  first.tables.push_back(std::move(members));

  Table spare{QStringLiteral("备选专家"),
              {QStringLiteral("顺序"), QStringLiteral("姓名"), QStringLiteral("工作单位"),
               QStringLiteral("联系方式"), QStringLiteral("去向")},
              {}};
  // Counts alternates only, so the other picks passed over in the loop leave no gaps in the
  // standby order.
  int order = 0;
  for (const auto& p : r.picks) {
    if (p.role != DrawRecord::Pick::Role::Alternate)
      continue;
    // An alternate who moved up keeps this role, and so is listed both here and among the panel
    // members, here with the seat taken.
    const QString seat = seatOf(r, p.ident);
    spare.rows.push_back(
        {QString::number(++order), p.name, p.organise, p.callOn,
         seat.isEmpty() ? QStringLiteral("未递补") : QStringLiteral("递补第 %1 席").arg(seat)});
  }
  if (!spare.rows.empty())
    first.tables.push_back(std::move(spare));

  if (!r.absences.empty()) {
    Table absent{QStringLiteral("无法出席"),
                 {QStringLiteral("姓名"), QStringLiteral("原因"), QStringLiteral("递补专家")},
                 {}};
    for (const auto& a : r.absences)
      absent.rows.push_back(
          {nameOf(r, a.ident), a.reason, a.replacement.isEmpty() ? QString() : nameOf(r, a.replacement)});
    first.tables.push_back(std::move(absent));
  }

  // The map sorts by the rule's number, so the rows follow the numeric order of the enum and a
  // rule without entries gets no row.
  QMap<int, int> byRule;
  for (const auto& e : r.exclusions)
    ++byRule[static_cast<int>(e.rule)];
  Table left{QStringLiteral("回避情况"), {QStringLiteral("原因"), QStringLiteral("人数")}, {}};
  for (auto it = byRule.cbegin(); it != byRule.cend(); ++it)
    left.rows.push_back(
        {reasonKind(static_cast<DrawRecord::Exclusion::Rule>(it.key())), QString::number(it.value())});
  if (left.rows.empty())
    left.rows.push_back({QStringLiteral("无"), QStringLiteral("0")});
  first.tables.push_back(std::move(left));

  // Only this page carries the seal and signatures; the later pages repeat the record's number in
  // their table titles to tie them to it.
  first.sealed = true;
  first.signatures = {QStringLiteral("抽取人"), QStringLiteral("监督人")};

  std::vector<Page> result{std::move(first)};
  // Must be the same condition as for the shortened list above, and must add its page before any
  // other, since the note there names page 2.
  if (total > biddersOnFirstPage) {
    Page second;
    Table all{QStringLiteral("投标单位名单（第 %1 号记录，共 %2 家）").arg(r.seq).arg(total),
              {QStringLiteral("序号"), QStringLiteral("投标单位")},
              {}};
    for (qsizetype i = 0; i < total; ++i)
      all.rows.push_back({QString::number(i + 1), r.project.bidders.at(i)});
    second.tables.push_back(std::move(all));
    result.push_back(std::move(second));
  }
  // By name and reason, on a page of their own: the panel's page is full at the largest panel.
  if (const std::vector<QStringList> status = statusRows(r); !status.empty()) {
    // This is page 3 after a long bidder list and page 2 otherwise, which is why the rule labels
    // speak of an attached list and give no page number.
    Page apart;
    Table all{QStringLiteral("暂停抽取或暂不能出席（第 %1 号记录，共 %2 人）").arg(r.seq).arg(status.size()),
              {QStringLiteral("姓名"), QStringLiteral("工作单位"), QStringLiteral("原因")},
              status};
    apart.tables.push_back(std::move(all));
    result.push_back(std::move(apart));
  }
  return result;
}

plat::PrintDocument DrawReport::document() const
{
  plat::PrintDocument doc(title(), QStringLiteral("第 %1 号记录").arg(record_.seq));
  doc.keepOrientation(QPageLayout::Portrait);
  bool firstPage = true;
  for (const Page& page : pages()) {
    // The break goes before each page but the first, so none trails after the last.
    if (!firstPage)
      doc.addPageBreak();
    firstPage = false;
    // The appended pages have tables only and get no field block.
    if (!page.rows.empty()) {
      auto& fields = doc.add(std::make_unique<plat::PrintFields>());
      for (const Row& row : page.rows) {
        if (row.wide)
          fields.addWide(row.label, row.value);
        else
          fields.add(row.label, row.value);
      }
    }
    for (const Table& table : page.tables) {
      std::vector<plat::PrintColumn> columns;
      for (const QString& head : table.header)
        columns.emplace_back(head);
      auto& printed = doc.add(std::make_unique<plat::PrintTable>(std::move(columns)));
      printed.setCaption(table.title);
      for (const QStringList& row : table.rows)
        printed.addRow(row);
    }
    // Added after the tables, so that the seal closes the page.
    if (page.sealed)
      doc.add(std::make_unique<ReportSeal>(record_.seq, record_.hash, page.signatures));
  }
  return doc;
}

QString DrawReport::writePdf(const QString& fileName) const
{
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(fileName);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setDocName(QStringLiteral("%1 第 %2 号").arg(title()).arg(record_.seq));
  // Built after the printer has its format, file name and paper size; the text that print()
  // returns goes to the caller as it is.
  const plat::PrintDocument doc = document();
  doc.setUp(printer);
  return doc.print(printer);
}

} // namespace draw
