#include "extensions/statistics/StatChart.h"

#include "extensions/statistics/RegisterStatistics.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QHorizontalBarSeries>
#include <QSet>
#include <QValueAxis>

#include <algorithm>

namespace ext {

int chartedRows(const StatTable& table)
{
  return std::min(static_cast<int>(table.rows.size()), RegisterStatistics::topCount);
}

QStringList chartLabels(const QStringList& labels)
{
  constexpr qsizetype head = chartLabelLength / 2;
  constexpr qsizetype tail = chartLabelLength - head - 1;
  QStringList cut;
  QSet<QString> seen;
  for (const QString& label : labels) {
    // The start and the end stay: names of one body's branches differ at their end.
    QString shown =
        label.size() <= chartLabelLength ? label : label.left(head) + QChar(0x2026) + label.right(tail);
    // The axis drops a repeated category, and the bars would slip against their names.
    if (seen.contains(shown))
      return labels;
    seen.insert(shown);
    cut << std::move(shown);
  }
  return cut;
}

std::unique_ptr<QChart> makeStatChart(const StatTable& table)
{
  auto chart = std::make_unique<QChart>();
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->legend()->setAlignment(Qt::AlignBottom);
  fillStatChart(*chart, table);
  return chart;
}

void fillStatChart(QChart& chart, const StatTable& table)
{
  const int shown = chartedRows(table);
  const int total = static_cast<int>(table.rows.size());
  const int first = table.timeSeries ? total - shown : 0;
  QString title = table.title;
  if (shown < total)
    title += (table.timeSeries ? QStringLiteral("（图中为最近%1项）") : QStringLiteral("（图中为前%1项）"))
                 .arg(shown);
  chart.setTitle(title);
  chart.legend()->setVisible(table.columns.size() > 1);
  chart.removeAllSeries();

  // Horizontal bars leave the long Chinese names readable; the first row is drawn on top.
  auto* series = new QHorizontalBarSeries;
  QStringList labels;
  for (int i = first + shown - 1; i >= first; --i)
    labels << table.rows[static_cast<std::size_t>(i)].label;
  labels = chartLabels(labels);
  qint64 highest = 0;
  for (qsizetype c = 0; c < table.columns.size(); ++c) {
    auto* set = new QBarSet(table.columns[c]);
    for (int i = first + shown - 1; i >= first; --i) {
      const qint64 count = table.rows[static_cast<std::size_t>(i)].counts[static_cast<std::size_t>(c)];
      highest = std::max(highest, count);
      set->append(static_cast<qreal>(count));
    }
    series->append(set);
  }
  // No labels on the bars: the table above gives every count, and laying out a label per bar
  // cost more than counting a small figure.
  chart.addSeries(series);

  // The chart keeps its two axes: made anew for each figure, a removed axis was still drawn in
  // a corner, and filling the categories all at once lays the axis out only once.
  auto* groups = qobject_cast<QBarCategoryAxis*>(chart.axes(Qt::Vertical).value(0));
  if (groups == nullptr) {
    groups = new QBarCategoryAxis;
    // Qt cut every name to an ellipsis however wide the chart; ours are shortened above.
    groups->setTruncateLabels(false);
    chart.addAxis(groups, Qt::AlignLeft);
  }
  groups->setCategories(labels);
  series->attachAxis(groups);
  auto* values = qobject_cast<QValueAxis*>(chart.axes(Qt::Horizontal).value(0));
  if (values == nullptr) {
    values = new QValueAxis;
    values->setLabelFormat(QStringLiteral("%d"));
    chart.addAxis(values, Qt::AlignBottom);
  }
  values->setRange(0, static_cast<qreal>(std::max<qint64>(highest, 1)));
  values->applyNiceNumbers();
  series->attachAxis(values);
}

} // namespace ext
