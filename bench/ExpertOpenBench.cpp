#include "bench/BenchCase.h"
#include "bench/BenchFill.h"
#include "bench/BenchHost.h"
#include "bench/BenchStatement.h"
#include "bench/FormFont.h"
#include "bench/PinyinOrder.h"
#include "experts/Expertopens.h"
#include "host/Userforms.h"
#include "platform/forms/Form.h"
#include "platform/views/ListView.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QListView>
#include <QLocale>
#include <QPixmap>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

using bench::BenchFill;
using bench::BenchStatement;
using bench::Target;

// The sheet the dialog opens from: a module form of the host's, the dialog's owner.
struct Owner {
  explicit Owner(const Target& target)
      : fill(BenchFill::of(target)), host(fill.connectionString(), fill.kind())
  {
    host.window().show();
    form.reset(plat::create<TUserForm>(&host.window()));
    QApplication::processEvents();
  }
  ~Owner() { form.reset(); }

  BenchFill& fill;
  BenchHost host;
  std::unique_ptr<TUserForm> form;
};

// The user's Open: the editor made the dialog with itself, and showing it lists every expert of
// the tenant ("全部") afresh until the list is laid out on screen. Hiding it stays outside.
void openDialogAll(benchmark::State& state, const Target& target)
{
  Owner& owner = bench::shared<Owner>(target);
  std::unique_ptr<TExpertOpen> dialog(plat::create<TExpertOpen>(owner.form.get()));
  plat::ListView* list = dialog->ExpertList();
  for (auto _ : state) {
    state.PauseTiming();
    dialog->hide();
    QApplication::processEvents();
    state.ResumeTiming();
    dialog->show();
    if (list->count() != target.experts)
      throw std::runtime_error("not every expert was listed");
    QAbstractItemView* view = list->view();
    benchmark::DoNotOptimize(view->visualRect(view->model()->index(target.experts - 1, 0)));
    QApplication::processEvents();
  }
  dialog.reset();
  if (!owner.host.errors().isEmpty())
    throw std::runtime_error(owner.host.errors().constFirst().toStdString());
}

// The dialog as the editor makes it with itself: the category box and a first listing, not yet
// shown. Shown beside the Open, not judged: the user waits for it as the editor opens.
void createDialog(benchmark::State& state, const Target& target)
{
  Owner& owner = bench::shared<Owner>(target);
  std::unique_ptr<TExpertOpen> dialog;
  for (auto _ : state) {
    state.PauseTiming();
    dialog.reset();
    QApplication::processEvents();
    state.ResumeTiming();
    dialog.reset(plat::create<TExpertOpen>(owner.form.get()));
    if (dialog->ExpertList()->count() != target.experts)
      throw std::runtime_error("not every expert was listed");
  }
  dialog.reset();
  if (!owner.host.errors().isEmpty())
    throw std::runtime_error(owner.host.errors().constFirst().toStdString());
}

const QString expertsText = QStringLiteral("SELECT Ident, Name FROM TEN_EXPERT\nWHERE Inc = 1");

// The same list in plain Qt: the statement read through the client, the names in pinyin order
// (one key per distinct name), one item per expert in a list view on the same grid, shown.
struct PlainList {
  explicit PlainList(const Target& target) : fill(BenchFill::of(target)), experts(fill, expertsText)
  {
    window.resize(382, 255);
    window.setFont(bench::formFont());
    auto* layout = new QVBoxLayout(&window);
    view = new QListView(&window);
    view->setModel(&model);
    view->setViewMode(QListView::ListMode);
    view->setFlow(QListView::LeftToRight);
    view->setWrapping(true);
    view->setResizeMode(QListView::Adjust);
    view->setIconSize(QSize(16, 16));
    view->setGridSize(
        QSize(plat::ListView::SmallIconColumnWidth, std::max(16, view->fontMetrics().height()) + 4));
    view->setUniformItemSizes(true);
    layout->addWidget(view);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkBlue);
    icon = QIcon(pixmap);
  }

  void show()
  {
    read = experts.read();
    std::vector<QString> names;
    names.reserve(read.size());
    for (const auto& row : read)
      names.push_back(BenchStatement::text(row[1]));
    const std::vector<int> order = bench::pinyinOrder(names.size(), [&](std::size_t i) { return names[i]; });
    // Each item copied from a finished one: one allocation for its roles.
    QStandardItem prototype(icon, QString());
    prototype.setData(QString(), Qt::UserRole);
    QList<QStandardItem*> items;
    items.reserve(static_cast<qsizetype>(read.size()));
    for (const int row : order) {
      QStandardItem* item = prototype.clone();
      item->setText(std::move(names[static_cast<size_t>(row)]));
      item->setData(BenchStatement::text(read[static_cast<size_t>(row)][0]), Qt::UserRole);
      items << item;
    }
    // The last showing's items go, as the dialog's do.
    model.removeRows(0, model.rowCount());
    model.invisibleRootItem()->appendRows(items);
    window.show();
  }

  BenchFill& fill;
  BenchStatement experts;
  BenchStatement::Rows read; // freed outside the timing, as a dataset's rows are
  QWidget window;
  QStandardItemModel model;
  QListView* view = nullptr;
  QIcon icon;
};

void openDialogDisplayFloor(benchmark::State& state, const Target& target)
{
  PlainList& plain = bench::shared<PlainList>(target);
  for (auto _ : state) {
    state.PauseTiming();
    plain.window.hide();
    plain.read.clear();
    QApplication::processEvents();
    state.ResumeTiming();
    plain.show();
    if (plain.model.rowCount() != target.experts)
      throw std::runtime_error("not every expert was listed");
    benchmark::DoNotOptimize(plain.view->visualRect(plain.model.index(target.experts - 1, 0)));
    QApplication::processEvents();
  }
}

// The statement the dialog runs as it is shown, for tenant 1.
void openDialogStatements(benchmark::State& state, const Target& target)
{
  BenchFill& fill = BenchFill::of(target);
  BenchStatement experts(fill, expertsText);
  for (auto _ : state) {
    BenchStatement::Rows read = experts.read();
    if (static_cast<int>(read.size()) != target.experts)
      throw std::runtime_error("not every expert was read");
    benchmark::DoNotOptimize(read.data());
  }
}

const bench::Join joinStatements({.name = "ExpertOpenStatements", .body = &openDialogStatements});
const bench::Join joinDisplayFloor({.name = "ExpertOpenDisplayFloor",
                                    .body = &openDialogDisplayFloor,
                                    .floor = "ExpertOpenStatements"});
const bench::Join
    joinCreate({.name = "ExpertOpenCreate", .body = &createDialog, .floor = "ExpertOpenDisplayFloor"});
const bench::Join joinOpenAll({.name = "ExpertOpenAll",
                               .body = &openDialogAll,
                               .floor = "ExpertOpenDisplayFloor",
                               .secondFloor = "ExpertOpenStatements",
                               .goal = 1.5});

} // namespace
