#include "extensions/draw/DrawSchema.h"
#include "extensions/draw/DrawStore.h"
#include "platform/forms/Dialogs.h"
#include "tests/draw/DrawFixture.h"
#include "tests/support/PdfFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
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
    if (IsSkipped())
      return;
    plat::setMessageHandler([this](const plat::MessageRequest& request) {
      messages << request.text;
      return int(plat::mbOk);
    });
    for (const char* project : {"一号标段", "二号标段", "城南三号标段"}) {
      DrawRecord r = sample(QString::fromUtf8(project));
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
    plat::setModalRunner({});
    plat::setMessageHandler({});
    delete window;
    DrawDatabaseTest::TearDown();
  }

  QStringList listed() const
  {
    QStringList seqs;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      seqs << list->topLevelItem(i)->text(0) + QLatin1Char(' ') + list->topLevelItem(i)->text(2);
    return seqs;
  }
  void click(const char* name)
  {
    QTest::mouseClick(window->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
  }

  TUserForm* window = nullptr;
  QTreeWidget* list = nullptr;
  std::vector<DrawRecord> written;
  QStringList messages;
};

TEST_P(DrawRecordsWindow, lists_the_draws_newest_first_and_filters_by_project_and_date)
{
  EXPECT_EQ(listed(), (QStringList{"3 城南三号标段", "2 二号标段", "1 一号标段"}));
  auto* filter = window->findChild<QLineEdit*>(QStringLiteral("ProjectFilter"));
  type(filter, QStringLiteral("号标段"));
  QTest::keyClick(filter, Qt::Key_Return);
  EXPECT_EQ(list->topLevelItemCount(), 3);
  filter->clear();
  type(filter, QStringLiteral("城南"));
  click("BtnFind");
  EXPECT_EQ(listed(), (QStringList{"3 城南三号标段"}));
  filter->clear();
  auto* byDate = window->findChild<QCheckBox*>(QStringLiteral("ByDate"));
  QTest::mouseClick(byDate, Qt::LeftButton, {}, QPoint(8, byDate->height() / 2));
  const QDate drawn = written[0].time.date();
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
  if (PdfFile::missingTools().isEmpty()) {
    const QString text = PdfFile(host->printFile).text();
    EXPECT_TRUE(text.contains(QStringLiteral("二号标段")));
    EXPECT_TRUE(text.contains(written[1].hash));
  }

  click("BtnCheck");
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("校验无误")));

  // The newest removed: only the signed report's number and hash tell.
  tamper(
      QStringLiteral("DELETE FROM TEN_DRAW_BIDDER WHERE Seq = 3; DELETE FROM TEN_DRAW_PICK WHERE Seq = 3;"
                     "DELETE FROM TEN_DRAW_ABSENT WHERE Seq = 3; DELETE FROM TEN_DRAW_EXCLUDE WHERE Seq = 3;"
                     "DELETE FROM TEN_DRAW WHERE Seq = 3"));
  click("BtnCheck");
  EXPECT_TRUE(messages.value(1).contains(QStringLiteral("校验无误")));
  type(window->findChild<QLineEdit*>(QStringLiteral("KnownSeq")), QStringLiteral("3"));
  click("BtnCheck");
  EXPECT_TRUE(messages.value(2).contains(QStringLiteral("序号"))) << "a number without its hash is refused";
  type(window->findChild<QLineEdit*>(QStringLiteral("KnownHash")), written[2].hash);
  click("BtnCheck");
  EXPECT_TRUE(messages.value(3).contains(QStringLiteral("第 3 号记录不存在")))
      << messages.value(3).toStdString();

  tamper(QStringLiteral("UPDATE TEN_DRAW SET Project = '改过' WHERE Seq = 1"));
  click("BtnCheck");
  EXPECT_TRUE(messages.value(4).contains(QStringLiteral("第 1 号记录"))) << messages.value(4).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Databases, DrawRecordsWindow, allBackends(), backendName);

} // namespace
