#include "extensions/draw/DrawReport.h"

#include <QAbstractTextDocumentLayout>
#include <QMap>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include <utility>

namespace draw {

namespace {

QString escaped(const QString& text)
{
  return text.toHtmlEscaped();
}

QString seatOf(const DrawRecord& r, const QString& ident)
{
  for (const auto* member : r.panel())
    if (member->ident == ident)
      return QString::number(member->seat);
  return {};
}

QString nameOf(const DrawRecord& r, const QString& ident)
{
  for (const auto& p : r.picks)
    if (p.ident == ident)
      return p.name;
  return ident;
}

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
  }
  return {};
}

} // namespace

DrawReport::DrawReport(DrawRecord record) : record_(std::move(record)) {}

std::vector<DrawReport::Page> DrawReport::pages() const
{
  const DrawRecord& r = record_;
  Page first;
  first.title = QStringLiteral("评标专家抽取记录");
  QString bidders = r.project.bidders.mid(0, biddersOnFirstPage).join(QStringLiteral("；"));
  const qsizetype total = r.project.bidders.size();
  if (total > biddersOnFirstPage)
    bidders += QStringLiteral(" 等 %1 家（全部名单见第 2 页）").arg(total);
  first.rows = {
      {QStringLiteral("招标项目名称"), r.project.name},
      {QStringLiteral("编号"), r.project.number},
      {QStringLiteral("招标人"), r.project.tenderer},
      {QStringLiteral("评标时间、地点"),
       (r.project.evalTime + QLatin1Char(' ') + r.project.evalPlace).trimmed()},
      {QStringLiteral("投标单位"), bidders},
      {QStringLiteral("抽取时间"), r.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
      {QStringLiteral("操作人"),
       r.dbUser.isEmpty() ? r.osUser
                          : r.osUser + QStringLiteral("（数据库用户 ") + r.dbUser + QStringLiteral("）")},
      {QStringLiteral("专业"), r.categoryName + QStringLiteral("（") + r.category + QStringLiteral("）")},
      {QStringLiteral("专家组人数"),
       QStringLiteral("%1 人，备选 %2 人，%3")
           .arg(r.panelSize)
           .arg(r.alternates)
           .arg(r.onePerEmployer ? QStringLiteral("同一单位只抽一人") : QStringLiteral("不限同一单位"))},
      {QStringLiteral("候选专家"), QStringLiteral("%1 人").arg(r.candidates.size())},
  };

  Table members{QStringLiteral("专家组成员"),
                {QStringLiteral("序号"), QStringLiteral("姓名"), QStringLiteral("工作单位"),
                 QStringLiteral("联系方式"), QStringLiteral("抽取方式")},
                {}};
  for (const auto* m : r.panel()) {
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
  int order = 0;
  for (const auto& p : r.picks) {
    if (p.role != DrawRecord::Pick::Role::Alternate)
      continue;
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

  first.rows.push_back({QStringLiteral("记录序号"), QString::number(r.seq)});
  first.rows.push_back({QStringLiteral("记录校验值"), r.hash});
  first.signatures = {QStringLiteral("抽取人"), QStringLiteral("监督人")};

  std::vector<Page> result{std::move(first)};
  if (total > biddersOnFirstPage) {
    Page second;
    second.title = QStringLiteral("投标单位名单（第 %1 号记录）").arg(r.seq);
    Table all{QString(), {QStringLiteral("序号"), QStringLiteral("投标单位")}, {}};
    for (qsizetype i = 0; i < total; ++i)
      all.rows.push_back({QString::number(i + 1), r.project.bidders.at(i)});
    second.tables.push_back(std::move(all));
    result.push_back(std::move(second));
  }
  return result;
}

QString DrawReport::html(const Page& page) const
{
  QString h = QStringLiteral("<h2 align=\"center\">%1</h2>").arg(escaped(page.title));
  if (!page.rows.empty()) {
    h += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\">");
    // The hash goes last, under the tables, so the rows before them are the project's.
    for (const Row& row : page.rows)
      if (row.label != QStringLiteral("记录序号") && row.label != QStringLiteral("记录校验值"))
        h += QStringLiteral("<tr><td width=\"22%\"><b>%1</b></td><td>%2</td></tr>")
                 .arg(escaped(row.label), escaped(row.value));
    h += QStringLiteral("</table>");
  }
  for (const Table& table : page.tables) {
    if (!table.title.isEmpty())
      h += QStringLiteral("<h4>%1</h4>").arg(escaped(table.title));
    h += QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><tr>");
    for (const QString& head : table.header)
      h += QStringLiteral("<th>%1</th>").arg(escaped(head));
    h += QStringLiteral("</tr>");
    for (const QStringList& row : table.rows) {
      h += QStringLiteral("<tr>");
      for (const QString& cell : row)
        h += QStringLiteral("<td>%1</td>").arg(escaped(cell));
      h += QStringLiteral("</tr>");
    }
    h += QStringLiteral("</table>");
  }
  for (const Row& row : page.rows) {
    if (row.label == QStringLiteral("记录序号"))
      h += QStringLiteral("<p><b>%1：</b>%2</p>").arg(escaped(row.label), escaped(row.value));
    // In groups of eight and in a fixed-width face without ligatures, so it is read and typed
    // back exactly.
    if (row.label == QStringLiteral("记录校验值")) {
      QStringList groups;
      for (qsizetype i = 0; i < row.value.size(); i += 8)
        groups << row.value.mid(i, 8);
      h += QStringLiteral("<p><b>%1：</b><span style=\"font-family: 'WenQuanYi Micro Hei Mono', "
                          "monospace\">%2</span></p>")
               .arg(escaped(row.label), escaped(groups.join(QLatin1Char(' '))));
    }
  }
  if (!page.signatures.isEmpty()) {
    h += QStringLiteral("<br/><table width=\"100%\"><tr>");
    for (const QString& role : page.signatures)
      h += QStringLiteral("<td>%1（签字）：________________　日期：__________</td>").arg(escaped(role));
    h += QStringLiteral("</tr></table>");
  }
  return h;
}

void DrawReport::print(QPagedPaintDevice& device) const
{
  device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 12, 15, 12),
                                   QPageLayout::Millimeter));
  QPainter painter(&device);
  const QRectF area = device.pageLayout().paintRectPixels(device.logicalDpiX());
  bool firstPage = true;
  for (const Page& page : pages()) {
    if (!firstPage)
      device.newPage();
    firstPage = false;
    QTextDocument doc;
    QFont font = doc.defaultFont();
    font.setPointSizeF(9.5);
    doc.setDefaultFont(font);
    doc.documentLayout()->setPaintDevice(&device);
    doc.setPageSize(area.size());
    doc.setHtml(html(page));
    // A page too long for its sheet is drawn smaller rather than cut off.
    const qreal height = doc.size().height();
    const qreal scale = height > area.height() ? area.height() / height : 1.0;
    painter.save();
    painter.scale(scale, scale);
    doc.drawContents(&painter);
    painter.restore();
  }
}

void DrawReport::writePdf(const QString& fileName) const
{
  QPdfWriter writer(fileName);
  writer.setResolution(300);
  writer.setTitle(QStringLiteral("评标专家抽取记录 第 %1 号").arg(record_.seq));
  print(writer);
}

} // namespace draw
