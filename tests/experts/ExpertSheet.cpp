/*
 * Implements the fixture and the input helpers that the sheet's tests share. SetUp builds the
 * schema and its categories, then a host that owns the sheets openSheet creates; rows written by
 * addExpert and addAttend have to be in place before a load, and attends reads back what a save
 * left. The free functions deliver Qt events to the widgets, so edits pass through the same
 * handlers as a user's input. Reported errors gather in `errors` until TearDown takes the handler
 * away.
 */
#include "tests/experts/ExpertSheet.h"

#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/Form.h"
#include "platform/forms/ImageList.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>

void Sheet::addSpecialty(bool toAudited, const plat::ListItem& item)
{
  (toAudited ? audited() : applied())->add(item);
  // The flag is raised first, so UpdateSaveState runs with the change already recorded.
  FCategoriesChanged = true;
  UpdateSaveState();
}

QString Sheet::value(const char* field) const
{
  return data()->fieldByName(QString::fromLatin1(field)).asString();
}

void ExpertSheetTest::SetUp()
{
  DatabaseTest::SetUp();
  // A skip in the base ends just the base's SetUp, so it is asked for again here. The host then
  // stays null, which the reset in TearDown accepts.
  if (IsSkipped())
    return;
  db().createSchema();
  // Below the top level an Id is the parent's Id followed by the row's Item and a dot: '01.' and
  // Item '02' give '01.02.'. Top rows have '.' as their parent.
  db().exec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) VALUES "
                           "(1, '01.', '01', '工程类', '.', 1, 0);"
                           "INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) VALUES "
                           "(1, '01.01.', '01', '土建', '01.', 0, 5);"
                           "INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) VALUES "
                           "(1, '01.02.', '02', '安装', '01.', 0, 5);"
                           "INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) VALUES "
                           "(1, '02.', '02', '货物', '.', 1, 0)"));
  host = std::make_unique<TestHost>(db().connectionString());
  host->colors[ucEnableBack] = QColor(Qt::white);
  host->colors[ucErrorBack] = QColor(255, 190, 190);
  plat::setErrorReport([this](const QString& text) { errors << text; });
}

void ExpertSheetTest::TearDown()
{
  host.reset(); // the sheets go with their owner, before their database
  // Both handlers outlive a test, and the error handler holds this fixture, so they are emptied
  // before it is destroyed.
  plat::setErrorReport({});
  plat::OpenPictureDialog::setHandler({});
  DatabaseTest::TearDown();
}

Sheet* ExpertSheetTest::openSheet(Rights rights, const QString& ident)
{
  auto* sheet = plat::create<Sheet>(host.get());
  // Rights and caption are set before the load, which adds the expert's name to the caption. The
  // load's result is not passed on; a test judges it from the sheet.
  sheet->grant(rights.edit, rights.update, rights.erase);
  sheet->setCaption(QStringLiteral("专家登记表"));
  sheet->show();
  QApplication::setActiveWindow(sheet);
  EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
  sheet->LoadExpert(ident);
  return sheet;
}

void ExpertSheetTest::addExpert(const QString& ident, const QString& name, const QString& columns,
                                const QString& values)
{
  // The extra columns and values are spliced in as raw SQL and must agree in number and order,
  // with text already quoted: `PictureExt` and `'.jpg'` give `Sex, PictureExt) VALUES (1, ..., 0,
  // '.jpg')`.
  db().exec(QStringLiteral("INSERT INTO TEN_EXPERT (Inc, Ident, Name, Sex%1) VALUES (1, '%2', '%3', 0%4)")
                .arg(columns.isEmpty() ? QString() : QStringLiteral(", ") + columns, ident, name,
                     values.isEmpty() ? QString() : QStringLiteral(", ") + values));
}

void ExpertSheetTest::addAttend(const QString& ident, const QString& category, bool audited)
{
  db().exec(
      QStringLiteral("INSERT INTO TEN_ATTEND (Inc, Expert, Category, Auditing) VALUES (1, '%1', '%2', %3)")
          .arg(ident, category)
          .arg(audited ? 1 : 0));
}

std::vector<std::pair<QString, int>> ExpertSheetTest::attends(const QString& ident)
{
  std::vector<std::pair<QString, int>> rows;
  QString quoted = ident;
  // Doubled quotes let an Ident with an apostrophe be looked up: `a'b` is sent as `a''b`.
  quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
  for (const auto& row : db().select(QStringLiteral("SELECT Category, Auditing FROM TEN_ATTEND "
                                                    "WHERE Inc = 1 AND Expert = '%1' ORDER BY Category")
                                         .arg(quoted)))
    rows.emplace_back(row.at(0).toString(), row.at(1).toInt());
  return rows;
}

int ExpertSheetTest::folderImage() const
{
  return host->images->indexOf(QStringLiteral("Folder"));
}

int ExpertSheetTest::itemImage() const
{
  return host->images->indexOf(QStringLiteral("Item"));
}

void typeInto(QWidget* widget, const QString& text)
{
  QWidget* target = widget;
  // An editable combo box takes its text in an inner line edit, so the click, focus and keys go
  // there.
  if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
    target = combo->lineEdit();
  QTest::mouseClick(target, Qt::LeftButton);
  target->setFocus();
  // The user goes on at the end of what is there
  if (auto* memo = qobject_cast<QPlainTextEdit*>(target))
    memo->moveCursor(QTextCursor::End);
  else if (auto* line = qobject_cast<QLineEdit*>(target))
    line->end(false);
  // A line break rules out the key path as well: `a\nb` is committed in one piece, not as separate
  // keys.
  bool ascii = true;
  for (const QChar c : text)
    ascii = ascii && c.unicode() < 0x80 && c != QLatin1Char('\n');
  if (ascii) {
    QTest::keyClicks(target, text);
    return;
  }
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QCoreApplication::sendEvent(target, &commit);
}

void pressEnter(QWidget* widget)
{
  QTest::keyClick(widget, Qt::Key_Return);
  // The Tab that Enter stands for is posted after the Return has been delivered
  for (int i = 0; i < 3; ++i)
    QCoreApplication::processEvents();
}

void dropOnto(plat::ListView* target, plat::ListView* source)
{
  // The three events hold a plain pointer to the data, so it has to live until the drop is
  // delivered. They go to the viewport, where a scroll area receives its drags.
  const std::unique_ptr<QMimeData> mime = source->makeDragData();
  QWidget* viewport = target->viewport();
  const QPoint at = viewport->rect().center();
  QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &enter);
  QDragMoveEvent move(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &move);
  QDropEvent drop(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &drop);
}
