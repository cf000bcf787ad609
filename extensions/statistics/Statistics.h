#pragma once

#include "extensions/statistics/StatTable.h"
#include "host/Userforms.h"
#include "platform/printing/PrintDocument.h"
#include "platform/views/ColumnFit.h"

#include <QDate>
#include <QImage>

#include <functional>
#include <memory>
#include <vector>

class QChart;
class QChartView;
class QLabel;
class QListWidget;
class QTableWidget;
class QToolButton;

// The register's statistics: the list of figures on the left, the chosen one as a table and a
// chart with what it leaves out, printed and saved as a picture.
class TStatistics : public TUserForm {
  Q_OBJECT
public:
  explicit TStatistics(QObject* AOwner);
  ~TStatistics() override;

  void RefreshClick() override;
  void PrinterClick() override;
  void PreviewClick() override;

  int StatisticCount() const;
  void ShowStatistic(int Index);
  const ext::StatTable& Current() const { return FCurrent; }
  QChart* Chart() const;
  QTableWidget* Table() const { return FTable; }

  // The day ages and availability are reckoned on; today unless a test sets one.
  void SetToday(QDate Today) { FToday = Today; }

  bool SavePng(const QString& FileName) const;
  // The table for a spreadsheet: title and notes above it, counts as numbers. Throws SheetError.
  void SaveXlsx(const QString& FileName) const;
  // The figure on paper: its title, what it leaves out, the chart and the table.
  plat::PrintDocument MakeDocument() const;

private:
  struct Statistic {
    QString name;
    std::function<ext::StatTable()> compute;
  };

  void FormCreate();
  void ShowTable();
  void BtnPngClick();
  void BtnXlsxClick();
  QImage ChartImage(QSize Size) const;
  QDate Today() const;

  std::vector<Statistic> FStatistics;
  ext::StatTable FCurrent;
  QDate FToday;
  QListWidget* FKinds;
  QLabel* FTitle;
  QTableWidget* FTable;
  plat::ColumnFit FColumnFit;
  QChartView* FChartView;
  QLabel* FNotes;
  QToolButton* FBtnPng;
  QToolButton* FBtnXlsx;
};
