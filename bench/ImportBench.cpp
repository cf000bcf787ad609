#include "bench/BenchCase.h"
#include "bench/BenchFill.h"
#include "extensions/ExpertImport.h"
#include "extensions/ImportFields.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/Transaction.h"
#include "platform/sheets/SheetWriter.h"
#include "platform/sheets/XlsxReader.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>
#include <stdexcept>

namespace {

using bench::BenchFill;
using bench::Target;
using Kind = plat::SheetColumn::Kind;

constexpr int FileExperts = 10000;
constexpr int SpecialtiesEach = 3;

// The file's experts are born in Nanjing, the register's in Beijing: every row of the file is new,
// and the rows a run writes are found again by their prefix.
const QString filePrefix = QStringLiteral("320102");

QString fileIdent(int expert)
{
  const QString body = filePrefix + QDate(1960, 1, 1).addDays(expert).toString(QStringLiteral("yyyyMMdd")) +
                       QString::number(100 + expert % 900);
  return body + ext::identCheckCharacter(body + QLatin1Char('0'));
}

// A sheet as an office keeps it: the template's headers, the identity number as text, the birth
// date as a date, three specialties by code.
plat::SheetTable fileTable()
{
  plat::SheetTable table;
  table.sheetName = QStringLiteral("专家");
  for (const char* title : {"姓名", "身份证号", "性别", "出生日期", "工作单位", "职称", "毕业院校",
                            "通讯地址", "联系电话", "申报专业"})
    table.columns.push_back({QString::fromUtf8(title), Kind::Text, 0});
  table.columns[3].kind = Kind::Date;
  const QString family = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
  const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂");
  table.rows.reserve(FileExperts);
  for (int i = 0; i < FileExperts; ++i) {
    QStringList specialties;
    for (int s = 0; s < SpecialtiesEach; ++s)
      specialties << BenchFill::levelCategory((i * 13 + s * 17) % BenchFill::LevelSize);
    const int seq = 100 + i % 900;
    table.rows.push_back({QString(family[i % 20]) + given[(i / 20) % 22] + given[(i * 7) % 22], fileIdent(i),
                          seq % 2 ? QStringLiteral("男") : QStringLiteral("女"), QDate(1960, 1, 1).addDays(i),
                          QStringLiteral("江苏省第%1设计研究院").arg(i % 300),
                          i % 2 ? QStringLiteral("高级工程师") : QStringLiteral("研究员"),
                          QStringLiteral("东南大学"), QStringLiteral("南京市玄武区中山路%1号").arg(i % 900),
                          QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')),
                          specialties.join(QStringLiteral("、"))});
  }
  return table;
}

// The import file, made once per process, and the register it goes into. Whatever a run wrote is
// taken out again, so the register stays the one the other benchmarks read.
struct Import {
  explicit Import(const Target& target) : fill(BenchFill::of(target))
  {
    if (target.experts != 10000 && target.experts != 100000)
      throw std::runtime_error("measured on registers of 10,000 and 100,000 experts");
    if (!folder.isValid())
      throw std::runtime_error("no temporary folder for the import file");
    path = folder.filePath(QStringLiteral("experts.xlsx"));
    plat::SheetWriter::writeXlsx(fileTable(), path);
    removeWritten(); // left by a run that was stopped
  }
  ~Import() { plat::Connection::close(fill.connectionString()); }

  struct Read {
    plat::SheetContent content;
    qint64 unpacked = 0;
  };
  Read read() const
  {
    plat::XlsxReader reader(path);
    Read done{reader.read(0), 0};
    done.unpacked = reader.inflated();
    return done;
  }

  ext::ImportPreview preview(const plat::SheetContent& content) const
  {
    ext::ImportPreview result =
        ext::ExpertImport(fill.connectionString(), 1).preview(content, ext::mapHeaders(content), true);
    if (result.count(ext::RowStatus::New) != FileExperts)
      throw std::runtime_error("the preview did not find every row of the file new and sound");
    return result;
  }

  void removeWritten() const
  {
    plat::Connection& connection = plat::Connection::forString(fill.connectionString());
    plat::Transaction transaction(connection);
    for (const char* statement :
         {"DELETE FROM TEN_ATTEND WHERE Inc = 1 AND Expert >= :From AND Expert < :To",
          "DELETE FROM TEN_EXPERT WHERE Inc = 1 AND Ident >= :From AND Ident < :To"}) {
      plat::Query query;
      query.setConnectionString(fill.connectionString());
      query.setSql({QString::fromUtf8(statement)});
      query.setParam(QStringLiteral("From"), filePrefix);
      query.setParam(QStringLiteral("To"), QStringLiteral("320103"));
      query.execSql();
    }
    transaction.commit();
    // Without it every run inserts among the dead rows of the runs before, and the times drift.
    if (fill.target().backend == Backend::PostgreSQL) {
      plat::Query vacuum;
      vacuum.setConnectionString(fill.connectionString());
      vacuum.setParamCheck(false);
      vacuum.setSql({QStringLiteral("VACUUM TEN_EXPERT, TEN_ATTEND")});
      vacuum.execSql();
    }
  }

  BenchFill& fill;
  QTemporaryDir folder;
  QString path;
};

// The preview as the user waits for it: the file read, its headers mapped, every row checked and
// compared with the register.
void importPreview(benchmark::State& state, const Target& target)
{
  const Import& import = bench::shared<Import>(target);
  for (auto _ : state) {
    const Import::Read read = import.read();
    const ext::ImportPreview preview = import.preview(read.content);
    benchmark::DoNotOptimize(preview.rows.data());
  }
}

void importWrite(benchmark::State& state, const Target& target)
{
  const Import& import = bench::shared<Import>(target);
  const ext::ImportPreview preview = import.preview(import.read().content);
  const ext::ExpertImport writer(import.fill.connectionString(), 1);
  for (auto _ : state) {
    const ext::ImportResult result = writer.write(preview, {}, [](int, int) { return true; });
    state.PauseTiming();
    import.removeWritten();
    if (result.inserted != FileExperts)
      throw std::runtime_error("the import did not write every expert");
    state.ResumeTiming();
  }
}

// The floor: the same experts and specialties inserted through the data layer in one
// transaction, with nothing checked.
void insertRows(benchmark::State& state, const Target& target)
{
  const Import& import = bench::shared<Import>(target);
  const ext::ImportPreview preview = import.preview(import.read().content);
  const QString connectionString = import.fill.connectionString();
  std::vector<const ext::ImportFieldInfo*> fields;
  for (const ext::ImportField field :
       {ext::ImportField::Name, ext::ImportField::Sex, ext::ImportField::Birthday, ext::ImportField::Organise,
        ext::ImportField::School, ext::ImportField::JobTitle, ext::ImportField::Address,
        ext::ImportField::CallOn, ext::ImportField::Opinion, ext::ImportField::AskDate})
    fields.push_back(&ext::importField(field));
  QStringList columns{QStringLiteral("Inc"), QStringLiteral("Ident")};
  for (const auto* field : fields)
    columns << QString::fromLatin1(field->column);
  QStringList params;
  for (const QString& column : columns)
    params << QLatin1Char(':') + column;
  const QDateTime today(QDate::currentDate(), QTime(0, 0));
  for (auto _ : state) {
    {
      plat::Transaction transaction(plat::Connection::forString(connectionString));
      plat::Query expert;
      expert.setConnectionString(connectionString);
      expert.setSql(
          {QStringLiteral("INSERT INTO TEN_EXPERT (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')'),
           QStringLiteral("VALUES (") + params.join(QStringLiteral(", ")) + QLatin1Char(')')});
      plat::Query attend;
      attend.setConnectionString(connectionString);
      attend.setSql({QStringLiteral("INSERT INTO TEN_ATTEND (Inc, Expert, Category, Auditing)"),
                     QStringLiteral("VALUES (1, :Expert, :Category, 0)")});
      for (const ext::PreviewRow& row : preview.rows) {
        expert.setParam(QStringLiteral("Inc"), 1);
        expert.setParam(QStringLiteral("Ident"), row.ident);
        for (size_t f = 0; f < fields.size(); ++f) {
          QVariant value = preview.value(row, fields[f]->field);
          if (fields[f]->kind == ext::ImportKind::Date)
            value = value.isNull() ? QVariant(today) : QVariant(QDateTime(value.toDate(), QTime(0, 0)));
          else if (value.isNull() && fields[f]->kind == ext::ImportKind::Flag)
            value = 0;
          expert.setParam(columns[static_cast<qsizetype>(f) + 2], value);
        }
        expert.execSql();
        for (const QString& category : row.applied) {
          attend.setParam(QStringLiteral("Expert"), row.ident);
          attend.setParam(QStringLiteral("Category"), category);
          attend.execSql();
        }
      }
      transaction.commit();
    }
    state.PauseTiming();
    import.removeWritten();
    state.ResumeTiming();
  }
}

long statusKilobytes(const char* key)
{
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key))
      return line.mid(static_cast<qsizetype>(qstrlen(key))).trimmed().split(' ').value(0).toLong();
  return -1;
}

// The whole import's peak resident growth, against what the file unpacks to. The heap's free
// pages go back to the system and the kernel's high-water mark is reset first, so that neither
// what the file was made with nor a run before hides what the import takes.
void importMemory(benchmark::State& state, const Target& target)
{
  const Import& import = bench::shared<Import>(target);
  double growth = 0;
  qint64 unpacked = 0;
  for (auto _ : state) {
    malloc_trim(0);
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
      throw std::runtime_error("the peak resident size cannot be reset on this system");
    reset.close();
    const long before = statusKilobytes("VmRSS:");
    {
      Import::Read read = import.read();
      unpacked = read.unpacked;
      const ext::ImportPreview preview = import.preview(read.content);
      const ext::ImportResult result =
          ext::ExpertImport(import.fill.connectionString(), 1).write(preview, {});
      benchmark::DoNotOptimize(result.inserted);
    }
    const long peak = statusKilobytes("VmHWM:");
    if (before < 0 || peak < 0)
      throw std::runtime_error("no resident sizes in /proc/self/status");
    growth = static_cast<double>(peak - before) * 1024.0;
    state.PauseTiming();
    import.removeWritten();
    state.ResumeTiming();
  }
  state.counters["bytes"] = growth;
  state.counters["floor_bytes"] = static_cast<double>(unpacked);
}

// The preview's goal is 2 s whatever the database: its time is shown as it is, not judged here.
// The file holds 10,000 experts whatever the register; the register of 10,000 takes them. A write
// takes seconds on PostgreSQL, so each repetition is one import.
const bench::Join
    joinPreview({.name = "ImportPreview", .body = &importPreview, .iterations = 3, .onlyAt = 10000});
const bench::Join
    joinFloor({.name = "ImportInsertRows", .body = &insertRows, .iterations = 1, .onlyAt = 10000});
const bench::Join joinWrite({.name = "ImportWrite",
                             .body = &importWrite,
                             .floor = "ImportInsertRows",
                             .goal = 2.0,
                             .iterations = 1,
                             .onlyAt = 10000});
const bench::Join joinMemory({.name = "ImportPeakBytesPerUnpackedByte",
                              .body = &importMemory,
                              .goal = 3.0,
                              .iterations = 1,
                              .memory = true,
                              .onlyAt = 10000});

} // namespace
