/*
 * Drives the window that lists written draws, with each case run on the database backends of the
 * draw fixture. The fixture first writes three draws through DrawStore, then opens the window over
 * the same database, so what the window shows can be held against the records kept in memory.
 * Message boxes and dialogs never wait for a person: a message handler collects the texts, and a
 * modal runner set by the test answers the dialogs. Both are process-wide hooks, set before the
 * action that needs them and cleared in TearDown. The exports are read back with the platform's
 * own sheet readers.
 */
#include "extensions/draw/DrawRecords.h"

#include "extensions/draw/DrawSchema.h"
#include "extensions/draw/DrawStore.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Form.h"
#include "platform/sheets/CsvReader.h"
#include "platform/sheets/XlsxReader.h"
#include "tests/draw/DrawFixture.h"
#include "tests/support/PdfFile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

extern "C" TUserForm* DrawRecordsForm(QObject* owner);

using draw::DrawRecord;
using draw::DrawStore;

namespace {

// Sends the text as one committed input-method event, as Chinese is entered, because no key stands
// for such a character. The commit inserts at the cursor and does not replace what is there, so a
// caller clears a used field first.
void type(QWidget* edit, const QString& text)
{
  edit->setFocus();
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QApplication::sendEvent(edit, &commit);
}

class DrawRecordsWindow : public DrawDatabaseTest {
protected:
  void SetUp() override
  {
    DrawDatabaseTest::SetUp();
    // A skip in the base class only leaves that function, so this one has to stop by itself before
    // it uses the host.
    if (IsSkipped())
      return;
    // Takes the place of the message box: the text is kept and OK is answered, so a test runs on
    // without anyone at the screen. It captures this and must not outlive the fixture.
    plat::setMessageHandler([this](const plat::MessageRequest& request) {
      messages << request.text;
      return int(plat::mbOk);
    });
    // All three names share 号标段, and only the last has 城南; the filter case relies on both.
    for (const char* project : {"一号标段", "二号标段", "城南三号标段"}) {
      DrawRecord r = sample(QString::fromUtf8(project));
      // The write fills in number, time and hash, so the record is kept only afterwards. Numbers
      // start at 1, which puts record n at written[n - 1].
      DrawStore(host->connectionString, 1).write(r);
      written.push_back(r);
    }
    host->show();
    window = DrawRecordsForm(host.get());
    ASSERT_NE(window, nullptr);
    list = window->findChild<QTreeWidget*>(QStringLiteral("RecordList"));
    ASSERT_NE(list, nullptr);
  }
  void TearDown() override
  {
    // The handlers refer to the fixture and to locals of the finished test, so they are dropped
    // before anything else goes.
    plat::setModalRunner({});
    plat::setMessageHandler({});
    // The window was made with the host as its owner, so it goes before the base class takes the
    // host down. After a skip it is still null, which delete accepts.
    delete window;
    DrawDatabaseTest::TearDown();
  }

  // Number and project of each row in the order shown, as "3 城南三号标段"; columns 0 and 2 supply them.
  QStringList listed() const
  {
    QStringList seqs;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      seqs << list->topLevelItem(i)->text(0) + QLatin1Char(' ') + list->topLevelItem(i)->text(2);
    return seqs;
  }
  // Clicks with a mouse event instead of calling a method, so the connection from button to action
  // is tested too. The name must be the object name of a button in the window.
  void click(const char* name)
  {
    QTest::mouseClick(window->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
  }

  TUserForm* window = nullptr;
  // Belongs to the window and is gone once that is deleted.
  QTreeWidget* list = nullptr;
  std::vector<DrawRecord> written;
  // Texts in the order they appeared. Tests read them by position, so an extra message shifts the
  // ones after it.
  QStringList messages;
};

TEST_P(DrawRecordsWindow, lists_the_draws_newest_first_and_filters_by_project_and_date)
{
  EXPECT_EQ(listed(), (QStringList{"3 城南三号标段", "2 二号标段", "1 一号标段"}));
  auto* filter = window->findChild<QLineEdit*>(QStringLiteral("ProjectFilter"));
  // Stands in the middle or at the end of all three names, so a match must not be tied to the
  // start. The Return key runs the filter here, the button further down.
  type(filter, QStringLiteral("号标段"));
  QTest::keyClick(filter, Qt::Key_Return);
  EXPECT_EQ(list->topLevelItemCount(), 3);
  filter->clear();
  type(filter, QStringLiteral("城南"));
  click("BtnFind");
  EXPECT_EQ(listed(), (QStringList{"3 城南三号标段"}));
  // Left in place, the text would still hold the list to one row when all three are expected at
  // the end.
  filter->clear();
  auto* byDate = window->findChild<QCheckBox*>(QStringLiteral("ByDate"));
  // Clicked near the left edge, on the box itself: a check box wider than its label does not react
  // in the empty space beside it, where the centre may lie.
  QTest::mouseClick(byDate, Qt::LeftButton, {}, QPoint(8, byDate->height() / 2));
  const QDate drawn = written[0].time.date();
  // A range of the two days after the draws holds none of them. Moving only its start back to the
  // day of the draws brings back all three, so the first day counts as inside.
  window->findChild<QDateEdit*>(QStringLiteral("DateFrom"))->setDate(drawn.addDays(1));
  window->findChild<QDateEdit*>(QStringLiteral("DateTo"))->setDate(drawn.addDays(2));
  click("BtnFind");
  EXPECT_EQ(list->topLevelItemCount(), 0);
  window->findChild<QDateEdit*>(QStringLiteral("DateFrom"))->setDate(drawn);
  click("BtnFind");
  EXPECT_EQ(list->topLevelItemCount(), 3);
}

TEST_P(DrawRecordsWindow, opens_a_records_report_and_checks_the_chain)
{
  list->setCurrentItem(list->topLevelItem(1)); // record 2
  QTemporaryDir dir;
  host->printFile = dir.filePath(QStringLiteral("report.pdf"));
  QString shown;
  // Runs in place of the dialog's own loop, so the test can read the title and press Print while
  // the dialog is open. It has to be set before the click, which returns only when the dialog is
  // done.
  plat::setModalRunner([&](QDialog& dialog) {
    shown = dialog.windowTitle();
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BtnPrint")), Qt::LeftButton);
    return int(plat::mrOk);
  });
  click("BtnReport");
  EXPECT_EQ(shown, QStringLiteral("抽取报告 第 2 号"));
  // Printed through the host's print service, as any report of the module.
  const auto printed = host->callsOf(QStringLiteral("OnPrintDocument"));
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(host->printRefusal, QString());
  // The text of the PDF can be read only where the tools for it are installed; the print call
  // above is checked in any case.
  if (PdfFile::missingTools().isEmpty()) {
    const QString text = PdfFile(host->printFile).text();
    EXPECT_TRUE(text.contains(QStringLiteral("二号标段")));
    EXPECT_TRUE(text.contains(written[1].hash));
  }

  click("BtnCheck");
  // An assertion, because the next line indexes the list. The later checks use value(), which
  // gives an empty text for a message that never came, so they fail without reading past the end.
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("校验无误")));

  // The newest removed: only the signed report's number and hash tell.
  tamper(
      QStringLiteral("DELETE FROM TEN_DRAW_BIDDER WHERE Seq = 3; DELETE FROM TEN_DRAW_PICK WHERE Seq = 3;"
                     "DELETE FROM TEN_DRAW_ABSENT WHERE Seq = 3; DELETE FROM TEN_DRAW_EXCLUDE WHERE Seq = 3;"
                     "DELETE FROM TEN_DRAW WHERE Seq = 3"));
  // Records 1 and 2 still form a whole chain, so the check finds nothing wrong until it is told
  // that a third was signed.
  click("BtnCheck");
  EXPECT_TRUE(messages.value(1).contains(QStringLiteral("校验无误")));
  type(window->findChild<QLineEdit*>(QStringLiteral("KnownSeq")), QStringLiteral("3"));
  click("BtnCheck");
  EXPECT_TRUE(messages.value(2).contains(QStringLiteral("序号"))) << "a number without its hash is refused";
  type(window->findChild<QLineEdit*>(QStringLiteral("KnownHash")), written[2].hash);
  click("BtnCheck");
  EXPECT_TRUE(messages.value(3).contains(QStringLiteral("第 3 号记录不存在")))
      << messages.value(3).toStdString();

  // KnownSeq and KnownHash still name the removed record 3, yet record 1 is the one reported: the
  // earlier mismatch comes first.
  tamper(QStringLiteral("UPDATE TEN_DRAW SET Project = '改过' WHERE Seq = 1"));
  click("BtnCheck");
  EXPECT_TRUE(messages.value(4).contains(QStringLiteral("第 1 号记录"))) << messages.value(4).toStdString();
}

// A cell as the user reads it: a date as the window shows it, a number without its ".0".
QString shownCell(const QVariant& value)
{
  // A workbook can hold a date as a date. Turned into the window's format, it can be compared with
  // the same expected line as the text from a CSV file.
  if (value.typeId() == QMetaType::QDateTime)
    return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  return value.toString();
}

// Takes each row at its own width, so a title row comes back as a list of one cell, which is what
// the export case compares it with.
std::vector<QStringList> cellsOf(const plat::SheetContent& content)
{
  std::vector<QStringList> rows;
  for (const auto& row : content.rows) {
    QStringList cells;
    for (int c = 0; c < row.width(); ++c)
      cells << shownCell(row.value(c));
    rows.push_back(cells);
  }
  return rows;
}

// One row as a line, so that a failure reads as text.
std::string line(const QStringList& cells)
{
  return cells.join(QStringLiteral(" | ")).toStdString();
}

// Titles are read from the widget, not written out, so the file's header is held to whatever the
// window shows.
QStringList headerOf(const QTreeWidget* list)
{
  QStringList titles;
  for (int c = 0; c < list->columnCount(); ++c)
    titles << list->headerItem()->text(c);
  return titles;
}

TEST_P(DrawRecordsWindow, exports_the_list_and_one_records_experts_that_read_back_whole)
{
  QTemporaryDir dir;
  const QString time = QStringLiteral("yyyy-MM-dd hh:mm:ss");
  struct Format {
    const char* filter;
    const char* suffix;
  };
  for (const Format format : {Format{"Excel 工作簿 (*.xlsx)", ".xlsx"}, Format{"CSV 文件 (*.csv)", ".csv"}}) {
    SCOPED_TRACE(format.suffix);
    const QString suffix = QLatin1String(format.suffix);
    // Chooses the reader by suffix, so that both formats pass through the same checks.
    auto read = [&](const QString& path) {
      return cellsOf(suffix == QLatin1String(".csv") ? plat::CsvReader::readFile(path)
                                                     : plat::XlsxReader(path).read(0));
    };
    // The name is given without a suffix: the chosen filter decides the type and adds it.
    auto answer = [&](const QString& name) {
      // The name is copied because the runner is called after this function has returned; the
      // folder and the format outlive the export and are held by reference.
      plat::setModalRunner([&, name](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        // A dialog other than the file dialog is cancelled; then no file is written and the check
        // for it fails.
        if (!files)
          return int(plat::mrCancel);
        files->selectNameFilter(QString::fromUtf8(format.filter));
        files->selectFile(dir.filePath(name));
        return int(QDialog::Accepted);
      });
    };

    // The choice matters only to the export of experts, which takes this record; the list export
    // must still hold all three.
    list->setCurrentItem(list->topLevelItem(2)); // record 1
    answer(QStringLiteral("list"));
    window->findChild<QAction*>(QStringLiteral("ActExportList"))->trigger();
    ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("list") + suffix)))
        << messages.join(QLatin1Char('\n')).toStdString();
    const auto records = read(dir.filePath(QStringLiteral("list") + suffix));
    // Title, scope line, header and three records.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0], QStringList{QStringLiteral("抽取记录")});
    EXPECT_EQ(records[1], QStringList{QStringLiteral("全部记录")});
    EXPECT_EQ(line(records[2]), line(headerOf(list)));
    for (int i = 0; i < 3; ++i) {
      // Newest first: file row 3 + i holds record 3 - i, so row 3 is written[2] with number 3, and
      // row 5 is written[0] with number 1.
      const DrawRecord& r = written[static_cast<size_t>(2 - i)];
      EXPECT_EQ(line(records[static_cast<size_t>(3 + i)].mid(0, 3)),
                line({QString::number(r.seq), r.time.toString(time), r.project.name}));
    }
    if (suffix == QLatin1String(".xlsx")) {
      // Looks at the raw value, since shownCell() would hide whether the cell was a date or only a
      // text like one.
      const auto typed = plat::XlsxReader(dir.filePath(QStringLiteral("list.xlsx"))).read(0);
      EXPECT_EQ(typed.rows[3].value(1).typeId(), QMetaType::QDateTime) << "the time is a date, not a text";
    }

    answer(QStringLiteral("members"));
    window->findChild<QAction*>(QStringLiteral("ActExportMembers"))->trigger();
    const auto members = read(dir.filePath(QStringLiteral("members") + suffix));
    const DrawRecord& r = written[0];
    const auto* members_ = window->findChild<QTreeWidget*>(QStringLiteral("MemberList"));
    // Three heading rows, then two seats, one alternate and one absent expert.
    ASSERT_EQ(members.size(), 3u + 4u);
    EXPECT_EQ(members[0], QStringList{QStringLiteral("评标专家抽取记录 第 1 号")});
    EXPECT_EQ(members[1], QStringList{QStringLiteral("招标项目: ") + r.project.name +
                                      QStringLiteral("   编号: ") + r.project.number});
    EXPECT_EQ(line(members[2]), line(headerOf(members_)));
    // The panel by seat (the alternate sits in the absent member's seat), the alternates, the absent.
    const std::vector<QStringList> expected{
        {QStringLiteral("专家组成员"), "1", QStringLiteral("张三"), r.candidates[0].ident,
         QStringLiteral("甲院"), QStringLiteral("13800000001"),
         QStringLiteral("直接选定：招标人指定的专业负责人")},
        {QStringLiteral("专家组成员"), "2", QStringLiteral("李四"), r.candidates[1].ident,
         QStringLiteral("乙院"), QString(), QStringLiteral("随机（第 1 / 2 位）"),
         QStringLiteral("备选递补")},
        {QStringLiteral("备选专家"), "1", QStringLiteral("李四"), r.candidates[1].ident,
         QStringLiteral("乙院"), QString(), QStringLiteral("随机（第 1 / 2 位）"),
         QStringLiteral("递补第 2 席")},
        {QStringLiteral("无法出席"), QString(), QStringLiteral("王五"), r.candidates[2].ident,
         QStringLiteral("丙院"), QStringLiteral("wang@example.cn"), QStringLiteral("随机（第 3 / 4 位）"),
         QStringLiteral("出差在外；由 李四 递补")}};
    // Each file row is cut to the length of its expected one: the first lists seven cells, the
    // others eight, and anything beyond is not compared.
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(line(members[3 + i].mid(0, expected[i].size())), line(expected[i]));
    // The window shows what the file holds.
    ASSERT_EQ(members_->topLevelItemCount(), 4);
    EXPECT_EQ(members_->topLevelItem(3)->text(3), r.candidates[2].ident);
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

TEST_P(DrawRecordsWindow, an_export_that_cannot_be_written_says_why_in_chinese_and_a_cancel_writes_nothing)
{
  // The factory returns the general form type; the exports that take a path, without a file
  // dialog, are found on the real class.
  auto* records = dynamic_cast<draw::DrawRecords*>(window);
  ASSERT_NE(records, nullptr);
  QTemporaryDir dir;
  // A folder that bears the file's name: the path exists but cannot be opened for writing. The
  // other two cases name a folder that does not exist.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.xlsx")));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.csv")));
  const struct {
    QString path;
    QString reason;
  } cases[] = {
      {dir.filePath(QStringLiteral("missing/list.xlsx")), QStringLiteral("不存在")},
      {dir.filePath(QStringLiteral("missing/list.csv")), QStringLiteral("不存在")},
      {dir.filePath(QStringLiteral("taken.xlsx")), QStringLiteral("已有同名的文件夹")},
      {dir.filePath(QStringLiteral("taken.csv")), QStringLiteral("已有同名的文件夹")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // Cleared in each round, so the two messages expected are one per export of this path.
    messages.clear();
    EXPECT_FALSE(records->ExportRecords(c.path));
    EXPECT_FALSE(records->ExportMembers(c.path));
    ASSERT_EQ(messages.size(), 2);
    for (const QString& message : messages) {
      EXPECT_TRUE(message.startsWith(QStringLiteral("无法写入文件"))) << message.toStdString();
      EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
    }
  }

  // A cancelled dialog leaves the folder as it was, without a word.
  messages.clear();
  plat::setModalRunner([](QDialog&) { return int(plat::mrCancel); });
  window->findChild<QAction*>(QStringLiteral("ActExportList"))->trigger();
  window->findChild<QAction*>(QStringLiteral("ActExportMembers"))->trigger();
  // Only the two folders made at the start.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 2);
  EXPECT_TRUE(messages.isEmpty());

  // No record chosen: nothing to take the experts from.
  list->setCurrentItem(nullptr);
  // The path could be written, so the lack of a chosen record is the only reason left to refuse.
  EXPECT_FALSE(records->ExportMembers(dir.filePath(QStringLiteral("members.xlsx"))));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("请先在列表中选择一条抽取记录")));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("members.xlsx"))));
}

INSTANTIATE_TEST_SUITE_P(Databases, DrawRecordsWindow, allBackends(), backendName);

} // namespace
