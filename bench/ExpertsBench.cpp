/*
 * Times the showing of one expert in the registration sheet and sets that figure beside cheaper
 * ways of reaching the same values. LoadExpert drives the real form; its display floor fills plain
 * Qt widgets from the same two statements; the remaining cases run the statements alone, prepared
 * once, prepared afresh for each expert, or through Qt SQL. Each loop starts its counter at 0 and
 * asks identFor for the next expert, so the cases ask for the same sequence. Windows and
 * statements are set up before the loop, and an expert that is not found throws instead of passing
 * as a fast round.
 */
#include "bench/BenchCase.h"
#include "bench/BenchFill.h"
#include "bench/BenchHost.h"
#include "bench/BenchStatement.h"
#include "bench/FormFont.h"
#include "experts/Tenexperts.h"
#include "platform/forms/Form.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using bench::BenchFill;
using bench::BenchStatement;
using bench::Target;

// With SELECT * the column positions depend on the table, so PlainSheet looks them up by name
// instead of relying on an order.
const QString expertText = QStringLiteral("SELECT * FROM TEN_EXPERT WHERE Inc = :Inc AND Ident = :Ident");
// The order of the four selected columns matters: PlainSheet::show reads them by position, 0 the
// category id, 1 its name, 2 IsClass and 3 Auditing, and the Qt SQL case loops over exactly four.
// A column added or moved here must be followed there.
const QString listsText =
    QStringLiteral("SELECT TEN_ATTEND.Category, TEN_CATEGORY.Name, TEN_CATEGORY.IsClass, TEN_ATTEND.Auditing "
                   "FROM TEN_ATTEND INNER JOIN TEN_CATEGORY "
                   "ON TEN_CATEGORY.Inc = TEN_ATTEND.Inc AND TEN_CATEGORY.Id = TEN_ATTEND.Category "
                   "WHERE TEN_ATTEND.Inc = 1 AND TEN_ATTEND.Expert = :Expert ORDER BY TEN_ATTEND.Category");

// The two statements LoadExpert runs, on the database's own client, prepared once.
struct Statements {
  // Inc stays at 1 for the life of the pair. Ident and Expert only get placeholders here, so both
  // must be bound to a real expert before a read.
  explicit Statements(BenchFill& fill)
      : expert(fill, expertText, {{QStringLiteral("Inc"), 1}, {QStringLiteral("Ident"), QString()}}),
        lists(fill, listsText, {{QStringLiteral("Expert"), QString()}})
  {
  }
  BenchStatement expert;
  BenchStatement lists;
};

// The same two statements through Qt SQL, forward-only: the path the datasets took before.
struct QtStatements {
  explicit QtStatements(BenchFill& fill) : expert(fill.raw()), lists(fill.raw())
  {
    // Qt wants forward-only set before a query is executed, so it comes ahead of the prepare.
    for (QSqlQuery* query : {&expert, &lists})
      query->setForwardOnly(true);
    if (!expert.prepare(expertText) || !lists.prepare(listsText))
      throw std::runtime_error("the statements were refused");
  }
  void run(QSqlQuery& query)
  {
    // A refused statement throws, since a failed exec would otherwise look like a very quick read.
    if (!query.exec())
      throw std::runtime_error("a statement was refused");
  }
  QSqlQuery expert;
  QSqlQuery lists;
};

// The sheet open in the host's main window, as a user has it.
struct Sheet {
  explicit Sheet(const Target& target)
      : fill(BenchFill::of(target)), host(fill.connectionString(), fill.kind())
  {
    host.window().show();
    form.reset(plat::create<TTenExpert>(&host.window()));
    form->setCaption(QStringLiteral("专家登记表"));
    // Showing the form and handling its events here keeps the first show out of the timed loads.
    form->showForm();
    QApplication::processEvents();
  }
  // The form was created with the host's window, so it has to go while the host still stands.
  ~Sheet() { form.reset(); }

  BenchFill& fill;
  BenchHost host;
  std::unique_ptr<TTenExpert> form;
};

// The same kinds of plain Qt widgets as the sheet's controls, set directly from the statements'
// values: what showing one expert costs without the data layer.
struct PlainSheet {
  explicit PlainSheet(const Target& target) : fill(BenchFill::of(target)), statements(fill)
  {
    window.resize(1024, 768);
    window.setFont(bench::formFont());
    auto* mdi = new QMdiArea(&window);
    window.setCentralWidget(mdi);
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    // The loops run over the addresses of the member pointers: each pass creates one widget,
    // stores it in its member and adds it to the layout. The panel owns the widgets, so the
    // members are never deleted by hand.
    for (QLineEdit** edit :
         {&name, &ident, &organise, &school, &jobList, &address, &callOn, &birthday, &askDate})
      layout->addWidget(*edit = new QLineEdit(panel));
    for (QLabel** label : {&nameText, &identText, &photo})
      layout->addWidget(*label = new QLabel(panel));
    for (QComboBox** combo : {&property, &jobTitle, &enterFor, &sex}) {
      // Every combo but sex is editable because show() sets their text with setEditText, which has
      // no effect on a combo that is not editable. Sex is picked by index instead.
      layout->addWidget(*combo = new QComboBox(panel));
      (*combo)->setEditable(*combo != sex);
    }
    sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    layout->addWidget(opinion = new QCheckBox(panel));
    for (QPlainTextEdit** memo : {&resume, &achievement})
      layout->addWidget(*memo = new QPlainTextEdit(panel));
    for (auto* list : {&auditing, &applied}) {
      // A view does not own the model set on it, so the panel is made the model's parent.
      list->model = new QStandardItemModel(0, 1, panel);
      list->view = new QTreeView(panel);
      list->view->setRootIsDecorated(false);
      list->view->setModel(list->model);
      layout->addWidget(list->view);
    }
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkYellow);
    folderIcon = QIcon(pixmap);
    pixmap.fill(Qt::darkBlue);
    itemIcon = QIcon(pixmap);
    // The panel was created without a parent; addSubWindow puts it in a subwindow that takes
    // ownership.
    mdi->addSubWindow(panel)->show();
    window.show();
    QApplication::processEvents();
  }

  // A date as the database gives it: "yyyy-MM-dd hh:mm:ss" on both, with fractions on PostgreSQL.
  static QString dateText(const BenchStatement::Value& value, const QString& format)
  {
    if (BenchStatement::isNull(value))
      return {};
    // The first ten characters are the date whatever follows them: "1975-03-08 00:00:00" is cut to
    // "1975-03-08" and comes out as "1975年03月08日" in the birthday's format. Text that is no date
    // gives an empty string.
    return QDate::fromString(BenchStatement::text(value).left(10), Qt::ISODate).toString(format);
  }

  // Fills the sheet for one expert and returns false unless exactly one row has that ident. The
  // category lists are replaced before that is known, so after a false they no longer match the
  // other fields.
  bool show(const QString& id)
  {
    for (auto* list : {&auditing, &applied})
      list->model->removeRows(0, list->model->rowCount());
    statements.lists.bind(QStringLiteral("Expert"), id);
    for (const auto& values : statements.lists.read()) {
      const bool isClass = BenchStatement::number(values[2]) != 0;
      // Auditing decides the list and IsClass the icon: a row with IsClass 1 and Auditing 0
      // becomes a folder in the applied list.
      List& list = BenchStatement::number(values[3]) != 0 ? auditing : applied;
      auto* caption = new QStandardItem(isClass ? folderIcon : itemIcon, BenchStatement::text(values[1]));
      caption->setData(BenchStatement::text(values[0]), Qt::UserRole);
      list.model->appendRow(caption);
    }

    statements.expert.bind(QStringLiteral("Ident"), id);
    const BenchStatement::Rows rows = statements.expert.read();
    if (rows.size() != 1)
      return false;
    // Positions are looked up once, at the first expert found, and kept for later calls. The order
    // of these names is the numbering used below: value(0) is Name, value(4) Organise, value(16)
    // Photo. A new field belongs at the end, or the numbers below shift.
    if (columns.empty())
      for (const char* field :
           {"Name", "Ident", "Sex", "Birthday", "Organise", "Property", "School", "JobTitle", "JobList",
            "Opinion", "Address", "CallOn", "EnterFor", "AskDate", "Resume", "Achievement", "Photo"})
        columns.push_back(statements.expert.column(field));
    const BenchStatement::Row row = rows[0];
    const auto value = [&](int field) -> BenchStatement::Value {
      return row[columns[static_cast<size_t>(field)]];
    };
    const auto text = [&](int field) { return BenchStatement::text(value(field)); };
    name->setText(text(0));
    nameText->setText(text(0));
    ident->setText(text(1));
    identText->setText(text(1));
    // The stored number serves directly as the index into the two entries added in the
    // constructor: 0 shows 男, 1 shows 女.
    sex->setCurrentIndex(static_cast<int>(BenchStatement::number(value(2))));
    birthday->setText(dateText(value(3), QStringLiteral("yyyy年MM月dd日")));
    organise->setText(text(4));
    property->setEditText(text(5));
    school->setText(text(6));
    jobTitle->setEditText(text(7));
    jobList->setText(text(8));
    opinion->setChecked(BenchStatement::number(value(9)) != 0);
    address->setText(text(10));
    callOn->setText(text(11));
    enterFor->setEditText(text(12));
    askDate->setText(dateText(value(13), QStringLiteral("yyyy 年 MM 月 dd 日")));
    resume->setPlainText(text(14));
    achievement->setPlainText(text(15));
    if (BenchStatement::isNull(value(16)))
      photo->hide();
    return true;
  }

  struct List {
    QStandardItemModel* model = nullptr;
    QTreeView* view = nullptr;
  };

  // Members are initialised in the order declared, and statements is built from fill, so fill must
  // stay ahead of it.
  BenchFill& fill;
  Statements statements;
  QMainWindow window;
  QLineEdit *name = nullptr, *ident = nullptr, *organise = nullptr, *school = nullptr, *jobList = nullptr,
            *address = nullptr, *callOn = nullptr, *birthday = nullptr, *askDate = nullptr;
  QLabel *nameText = nullptr, *identText = nullptr, *photo = nullptr;
  QComboBox *property = nullptr, *jobTitle = nullptr, *enterFor = nullptr, *sex = nullptr;
  QCheckBox* opinion = nullptr;
  QPlainTextEdit *resume = nullptr, *achievement = nullptr;
  List auditing, applied;
  QIcon folderIcon, itemIcon;
  std::vector<size_t> columns;
};

// Between two loads the window repaints, outside the timing, as it does between two clicks.
void settle(benchmark::State& state)
{
  // Both loadExpert and its display floor end each round here, so the events handled at this point
  // are left out of both figures alike.
  state.PauseTiming();
  QApplication::processEvents();
  state.ResumeTiming();
}

void loadExpert(benchmark::State& state, const Target& target)
{
  Sheet& sheet = bench::shared<Sheet>(target);
  int64_t i = 0;
  for (auto _ : state) {
    if (!sheet.form->LoadExpert(sheet.fill.identFor(i++)))
      throw std::runtime_error("expert not found");
    settle(state);
  }
  // Errors the host has gathered are checked once after the loop, which keeps the check out of the
  // timing.
  if (!sheet.host.errors().isEmpty())
    throw std::runtime_error(sheet.host.errors().constFirst().toStdString());
}

void loadExpertDisplayFloor(benchmark::State& state, const Target& target)
{
  PlainSheet& sheet = bench::shared<PlainSheet>(target);
  int64_t i = 0;
  for (auto _ : state) {
    if (!sheet.show(sheet.fill.identFor(i++)))
      throw std::runtime_error("expert not found");
    settle(state);
  }
}

// Every value of both statements read once; with prepareEachTime as a dataset given SQL text
// would prepare them.
void runStatements(benchmark::State& state, const Target& target, bool prepareEachTime)
{
  BenchFill& fill = BenchFill::of(target);
  // Held in an optional so that the pair can be destroyed and built again inside the loop.
  std::optional<Statements> statements(std::in_place, fill);
  int64_t i = 0;
  for (auto _ : state) {
    const QString ident = fill.identFor(i++);
    if (prepareEachTime) {
      // The rebuild is not paused out of the timing: its cost is what this variant adds to the
      // plain one.
      statements.reset();
      statements.emplace(fill);
    }
    statements->lists.bind(QStringLiteral("Expert"), ident);
    benchmark::DoNotOptimize(statements->lists.read().data());
    statements->expert.bind(QStringLiteral("Ident"), ident);
    if (statements->expert.count() != 1)
      throw std::runtime_error("expert not found");
  }
}

void loadExpertStatements(benchmark::State& state, const Target& target)
{
  runStatements(state, target, false);
}

void loadExpertStatementsPreparedEachTime(benchmark::State& state, const Target& target)
{
  runStatements(state, target, true);
}

// The old path's figure: the same reads through Qt SQL.
void loadExpertStatementsQtSql(benchmark::State& state, const Target& target)
{
  BenchFill& fill = BenchFill::of(target);
  QtStatements statements(fill);
  int64_t i = 0;
  for (auto _ : state) {
    const QString ident = fill.identFor(i++);
    // Qt SQL takes the placeholder with its colon, whereas BenchStatement is given the bare name.
    statements.lists.bindValue(QStringLiteral(":Expert"), ident);
    statements.run(statements.lists);
    while (statements.lists.next())
      for (int c = 0; c < 4; ++c)
        benchmark::DoNotOptimize(statements.lists.value(c));
    // Tells the driver that no more rows will be fetched, so the result is released before the
    // next statement runs on the same connection. The query stays prepared for the next round.
    statements.lists.finish();
    statements.expert.bindValue(QStringLiteral(":Inc"), 1);
    statements.expert.bindValue(QStringLiteral(":Ident"), ident);
    statements.run(statements.expert);
    // The column count is taken from the executed query because SELECT * does not fix it in the
    // text.
    const int columns = statements.expert.record().count();
    int rows = 0;
    while (statements.expert.next()) {
      ++rows;
      for (int c = 0; c < columns; ++c)
        benchmark::DoNotOptimize(statements.expert.value(c));
    }
    statements.expert.finish();
    if (rows != 1)
      throw std::runtime_error("expert not found");
  }
}

// Floors are given by name and must match the .name of another entry exactly. Here they form a
// chain: the sheet stands on the display floor, which stands on the bare statements.
const bench::Join joinLoadExpert({.name = "LoadExpert",
                                  .body = &loadExpert,
                                  .floor = "LoadExpertDisplayFloor",
                                  .secondFloor = "LoadExpertStatements",
                                  .goal = 1.5,
                                  .unit = benchmark::kMicrosecond});
const bench::Join joinDisplayFloor({.name = "LoadExpertDisplayFloor",
                                    .body = &loadExpertDisplayFloor,
                                    .floor = "LoadExpertStatements",
                                    .unit = benchmark::kMicrosecond});
// The bottom of the chain, with no floor of its own; the other four entries all refer to it, so
// renaming it means changing each of them.
const bench::Join joinStatements({.name = "LoadExpertStatements",
                                  .body = &loadExpertStatements,
                                  .unit = benchmark::kMicrosecond});
// Set against the statements prepared once, this shows what preparing them for every expert adds.
const bench::Join joinPreparedEachTime({.name = "LoadExpertStatementsPreparedEachTime",
                                        .body = &loadExpertStatementsPreparedEachTime,
                                        .floor = "LoadExpertStatements",
                                        .unit = benchmark::kMicrosecond});
const bench::Join joinQtSql({.name = "LoadExpertStatementsQtSql",
                             .body = &loadExpertStatementsQtSql,
                             .floor = "LoadExpertStatements",
                             .unit = benchmark::kMicrosecond});

} // namespace
