#include "desk/database/DemoData.h"
#include "desk/session/HostSession.h"
#include "desk/session/ModuleLoader.h"
#include "desk/window/DeskSetup.h"
#include "desk/window/HostToolBar.h"
#include "desk/window/MainWindow.h"
#include "host/Userforms.h"
#include "platform/controls/DataControls.h"
#include "platform/data/DataSet.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/Form.h"
#include "platform/grid/DBGrid.h"
#include "tests/desk/DeskFixtures.h"
#include "tests/support/Databases.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {

QMenu* menu(QMainWindow& window, const QString& title)
{
  for (QAction* action : window.menuBar()->actions())
    if (action->menu() && action->text() == title)
      return action->menu();
  return nullptr;
}

QStringList itemTexts(QMenu* menu)
{
  QStringList texts;
  for (QAction* action : menu->actions())
    if (!action->isSeparator())
      texts << action->text();
  return texts;
}

QString statusText(QMainWindow& window)
{
  QStringList texts;
  for (QLabel* label : window.statusBar()->findChildren<QLabel*>())
    if (label->isVisibleTo(&window))
      texts << label->text();
  return texts.join(QLatin1Char(' '));
}

// Where a window should be: inside the screen's area that windows may use.
bool withinScreen(QWidget& window)
{
  return window.screen()->availableGeometry().contains(window.frameGeometry());
}

// A window that prints one grid, as the query browser does.
class PrintingForm final : public TUserForm {
public:
  explicit PrintingForm(QObject* owner)
      : TUserForm(owner, 0), query(new plat::Query(this)), source(new plat::DataSource(this)),
        grid(new plat::DBGrid(this))
  {
    setFormStyle(plat::FormStyle::MdiChild);
    source->setDataSet(query);
    grid->setDataSource(source);
    plat::GridColumn name;
    name.fieldName = QStringLiteral("Name");
    name.title = QStringLiteral("单位名称");
    name.width = 200;
    grid->addColumn(name);
  }
  void PrinterClick() override
  {
    OnPrintGrid(grid, QStringLiteral("单位一览"), QStringLiteral("全部单位"), false);
  }

  plat::Query* query;
  plat::DataSource* source;
  plat::DBGrid* grid;
};

} // namespace

TEST(DeskChinese, qt_message_boxes_speak_chinese_whatever_the_locale_says)
{
  ASSERT_TRUE(desk::setup::installChinese(*QCoreApplication::instance()))
      << "Qt's Chinese translations are installed";
  QMessageBox box(QMessageBox::Question, QStringLiteral("专家库"), QStringLiteral("保存吗?"),
                  QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
  EXPECT_TRUE(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("是")))
      << box.button(QMessageBox::Yes)->text().toStdString();
  EXPECT_TRUE(box.button(QMessageBox::No)->text().startsWith(QStringLiteral("否")))
      << box.button(QMessageBox::No)->text().toStdString();
  EXPECT_EQ(QLocale().language(), QLocale::Chinese);
}

class DeskWindow : public DatabaseTest {
protected:
  void SetUp() override
  {
    DatabaseTest::SetUp();
    if (IsSkipped())
      return;
    createModuleTables(db());
    plat::setErrorReport([this](const QString& text) { reported << text; });
    plat::setMessageHandler([this](const plat::MessageRequest& request) {
      shown.push_back(request);
      return int(plat::mbOk);
    });
    settings = std::make_unique<QSettings>(folder.filePath(QStringLiteral("desk.ini")), QSettings::IniFormat);
    module = std::make_unique<desk::ModuleLoader>(builtModulePath());
  }
  void TearDown() override
  {
    plat::setMessageHandler({});
    plat::setErrorReport({});
    module.reset();
    DatabaseTest::TearDown();
  }
  std::unique_ptr<desk::HostSession> session(const QString& connectionString = {})
  {
    return std::make_unique<desk::HostSession>(
        *settings, connectionString.isEmpty() ? db().connectionString() : connectionString, db().kind(), 1);
  }
  TUserForm* open(desk::MainWindow& window, const QString& exportName)
  {
    EXPECT_EQ(window.openExport(exportName), QString());
    QApplication::processEvents();
    const auto subs = window.mdiArea()->subWindowList();
    if (subs.isEmpty())
      return nullptr;
    window.mdiArea()->setActiveSubWindow(subs.last());
    return qobject_cast<TUserForm*>(subs.last()->widget());
  }

  QTemporaryDir folder;
  std::unique_ptr<QSettings> settings;
  std::unique_ptr<desk::ModuleLoader> module;
  QStringList reported;
  std::vector<plat::MessageRequest> shown;
};

TEST_P(DeskWindow, the_window_fits_the_screen_and_opens_again_where_it_was_left)
{
  const auto host = session();
  QRect left;
  {
    desk::MainWindow window(*host, *module);
    window.show();
    QApplication::processEvents();
    // A run on a screen of a given size says so, so that the size is known to be the one tested.
    const QString expected = qEnvironmentVariable("EXPERT_SCREEN");
    if (!expected.isEmpty()) {
      EXPECT_EQ(
          QStringLiteral("%1x%2").arg(window.screen()->size().width()).arg(window.screen()->size().height()),
          expected);
    }
    EXPECT_TRUE(withinScreen(window))
        << "frame " << window.frameGeometry().width() << "x" << window.frameGeometry().height()
        << " on a screen of " << window.screen()->availableGeometry().width() << "x"
        << window.screen()->availableGeometry().height();
    const QRect screen = window.screen()->availableGeometry();
    window.setGeometry(
        QRect(screen.topLeft() + QPoint(30, 50), QSize(screen.width() / 2, screen.height() / 2)));
    QApplication::processEvents();
    left = window.geometry();
    window.close();
  }
  {
    desk::MainWindow window(*host, *module);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.geometry(), left) << "the size and place of the last run";
    // A place remembered from a larger screen is brought back onto this one.
    window.setGeometry(QRect(QPoint(3000, 2000), QSize(2400, 1600)));
    window.close();
  }
  desk::MainWindow window(*host, *module);
  window.show();
  QApplication::processEvents();
  EXPECT_TRUE(withinScreen(window));
}

TEST_P(DeskWindow, menus_name_their_keys_and_the_status_bar_names_database_and_tenant_only)
{
  const auto host = session(QStringLiteral("postgresql://clerk:secret@db.example:5432/experts"));
  desk::MainWindow window(*host, *module);
  const QList<QAction*> menus = window.menuBar()->actions();
  ASSERT_GE(menus.size(), 3);
  EXPECT_EQ(menus.first()->text(), QStringLiteral("文件(&F)"));
  EXPECT_EQ(menus.last()->text(), QStringLiteral("帮助(&H)"));
  QMenu* file = menu(window, QStringLiteral("文件(&F)"));
  ASSERT_NE(file, nullptr);
  const QStringList fileItems = itemTexts(file);
  EXPECT_EQ(fileItems, (QStringList{QStringLiteral("打印"), QStringLiteral("预览"),
                                    QStringLiteral("打印到 PDF(&D)…"), QStringLiteral("备份数据库(&B)…"),
                                    QStringLiteral("恢复(&R)…"), QStringLiteral("退出(&X)")}));
  EXPECT_TRUE(itemTexts(menu(window, QStringLiteral("帮助(&H)"))).contains(QStringLiteral("关于(&A)…")));

  desk::HostToolBar& tools = *window.hostToolBar();
  for (int i = 0; i < desk::HostToolBar::commandCount; ++i) {
    const QAction* action = tools.action(static_cast<TUserToolBar>(i));
    ASSERT_FALSE(action->shortcut().isEmpty())
        << desk::HostToolBar::caption(static_cast<TUserToolBar>(i)).toStdString();
    EXPECT_TRUE(action->toolTip().contains(action->shortcut().toString(QKeySequence::NativeText)))
        << action->toolTip().toStdString();
  }
  EXPECT_EQ(tools.action(tbSave)->toolTip(), QStringLiteral("保存 (Ctrl+S)"));

  const QString status = statusText(window);
  EXPECT_TRUE(status.contains(QStringLiteral("数据库: postgresql://clerk@db.example:5432/experts")))
      << status.toStdString();
  EXPECT_TRUE(status.contains(QStringLiteral("单位: 1"))) << status.toStdString();
  EXPECT_FALSE(status.contains(QLatin1String("secret")));
  EXPECT_FALSE(status.contains(QLatin1String("TEN_"))) << "the module's tables are its own business";
  EXPECT_FALSE(status.contains(QStringLiteral("只读"))) << "a database that can be written";
}

TEST_P(DeskWindow, the_about_box_names_program_version_database_and_licences)
{
  const auto host = session();
  desk::MainWindow window(*host, *module);
  QMenu* help = menu(window, QStringLiteral("帮助(&H)"));
  ASSERT_NE(help, nullptr);
  QAction* about = help->findChild<QAction*>(QStringLiteral("About"));
  ASSERT_NE(about, nullptr);
  about->trigger();
  ASSERT_EQ(shown.size(), 1U);
  const QString text = shown.front().text;
  for (const QString& part :
       {desk::setup::programName(), desk::setup::version(), db().connectionString().section('?', 0, 0),
        QStringLiteral("Qt ") + QLatin1String(qVersion()), QStringLiteral("LGPL"), QStringLiteral("libjpeg")})
    EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in\n" << text.toStdString();
}

TEST_P(DeskWindow, module_windows_carry_the_program_icon_the_forms_font_and_keep_their_splitter)
{
  const auto host = session();
  desk::MainWindow window(*host, *module);
  window.show();
  TUserForm* form = open(window, QStringLiteral("CategoryCodeForm"));
  ASSERT_NE(form, nullptr);
  QMdiSubWindow* sub = window.mdiArea()->subWindowList().last();
  const QImage icon = desk::setup::programIcon().pixmap(16, 16).toImage();
  EXPECT_FALSE(icon.isNull());
  EXPECT_EQ(sub->windowIcon().pixmap(16, 16).toImage(), icon) << "not Qt's own";

  // Tahoma as the layouts name it, drawn by the CJK font so Chinese captions render.
  EXPECT_EQ(form->font().family(), QStringLiteral("Tahoma"));
  EXPECT_EQ(form->font().pixelSize(), 12);
  EXPECT_EQ(QFontInfo(form->font()).family(), QStringLiteral("WenQuanYi Micro Hei"));
  EXPECT_TRUE(QFontMetrics(form->font()).inFontUcs4(U'专'));
  EXPECT_TRUE(QFontMetrics(form->font()).inFontUcs4(U'A'));

  auto* splitter = form->findChild<QSplitter*>(QStringLiteral("Splitter"));
  ASSERT_NE(splitter, nullptr);
  sub->resize(700, 400);
  QApplication::processEvents();
  const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
  ASSERT_GT(total, 100);
  splitter->setSizes({total / 4, total - total / 4});
  const QList<int> sizes = splitter->sizes();
  sub->close();
  QApplication::processEvents();
  EXPECT_TRUE(settings->contains(QStringLiteral("splitters/TCategoryCode/Splitter")));

  form = open(window, QStringLiteral("CategoryCodeForm"));
  ASSERT_NE(form, nullptr);
  window.mdiArea()->subWindowList().last()->resize(700, 400);
  QApplication::processEvents();
  EXPECT_EQ(form->findChild<QSplitter*>(QStringLiteral("Splitter"))->sizes(), sizes);
  EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
}

TEST_P(DeskWindow,
       a_read_only_database_shows_only_reading_keeps_every_writing_command_off_and_opens_no_editor)
{
  db().exec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
                           "VALUES (1, '01.', '01', '工程', '.', 0, 5)"));
  const auto host = session();
  host->setReadOnly(true);
  desk::MainWindow window(*host, *module);
  window.show();
  EXPECT_TRUE(statusText(window).contains(QStringLiteral("只读")));
  TUserForm* form = open(window, QStringLiteral("CategoryCodeForm"));
  ASSERT_NE(form, nullptr);
  // The grid starts no editor at all, rather than refuse the row once it is left.
  auto* grid = form->findChild<plat::DBGrid*>(QStringLiteral("CodeGrid"));
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->rowCount(), 1);
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(0, grid->columnByField(QStringLiteral("Name"))));
  for (const Qt::Key key : {Qt::Key_F2, Qt::Key_X, Qt::Key_Space}) {
    QTest::keyClick(grid, key);
    EXPECT_FALSE(grid->cellEditorOpen()) << key;
  }
  QTest::mouseDClick(
      grid->viewport(), Qt::LeftButton, {},
      grid->visualRect(grid->model()->index(0, grid->columnByField(QStringLiteral("IsClass")))).center());
  EXPECT_FALSE(grid->cellEditorOpen());
  EXPECT_NE(grid->dataSet()->state(), plat::DataSetState::Edit);
  EXPECT_TRUE(shown.empty());
  desk::HostToolBar& tools = *window.hostToolBar();
  EXPECT_FALSE(tools.toolState(form, tbAppend)) << "the window asks the host's rights, which grant nothing";
  for (TUserToolBar command : {tbAppend, tbInsert, tbSave, tbDelete, tbErase}) {
    EXPECT_FALSE(tools.action(command)->isEnabled()) << desk::HostToolBar::caption(command).toStdString();
    tools.action(command)->trigger();
  }
  EXPECT_EQ(db().select(QStringLiteral("SELECT Id FROM TEN_CATEGORY")).size(), 1U);
  for (const char* right : {"Edit", "Update", "Delete", "Auditing"})
    EXPECT_FALSE(form->OnCheckRight(form, QLatin1String(right), QString())) << right;
}

TEST_P(DeskWindow, opening_a_window_the_menu_does_not_name_says_which_ones_it_does)
{
  const auto host = session();
  desk::MainWindow window(*host, *module);
  const QString refusal = window.openExport(QStringLiteral("ExpertOpen"));
  EXPECT_TRUE(refusal.contains(QStringLiteral("模块的菜单中没有窗口 ExpertOpen"))) << refusal.toStdString();
  EXPECT_TRUE(refusal.contains(QStringLiteral("CategoryCodeForm"))) << refusal.toStdString();
  EXPECT_TRUE(window.mdiArea()->subWindowList().isEmpty());
}

TEST_P(DeskWindow, a_tenant_sees_its_own_register_only_and_the_status_bar_names_it)
{
  desk::DemoData(db().connectionString(), 2).fill();
  const auto host = session();
  host->setTenantName(QStringLiteral("第一单位"));
  desk::MainWindow window(*host, *module);
  window.show();
  EXPECT_TRUE(statusText(window).contains(QStringLiteral("单位: 1 第一单位")))
      << statusText(window).toStdString();
  TUserForm* form = open(window, QStringLiteral("CategoryCodeForm"));
  ASSERT_NE(form, nullptr);
  auto* tree = form->findChild<QTreeWidget*>(QStringLiteral("CodeTree"));
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 1) << "the root";
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0) << "tenant 2's categories are not shown to tenant 1";

  const auto second = std::make_unique<desk::HostSession>(*settings, db().connectionString(), db().kind(), 2);
  window.closeForms();
  desk::MainWindow other(*second, *module);
  other.show();
  TUserForm* theirs = open(other, QStringLiteral("CategoryCodeForm"));
  ASSERT_NE(theirs, nullptr);
  auto* theirTree = theirs->findChild<QTreeWidget*>(QStringLiteral("CodeTree"));
  ASSERT_EQ(theirTree->topLevelItemCount(), 1);
  EXPECT_EQ(theirTree->topLevelItem(0)->childCount(), 3) << "tenant 2 sees its three top categories";
}

TEST_P(DeskWindow, print_to_pdf_follows_the_print_command_and_writes_the_windows_grid_to_the_file)
{
  const auto host = session();
  desk::MainWindow window(*host, *module);
  window.show();
  auto* form = plat::create<PrintingForm>(&window);
  form->query->addSql(QStringLiteral("SELECT Inc, Name FROM SYS_INC ORDER BY Inc"));
  form->query->open();
  form->showForm();
  QApplication::processEvents();
  window.mdiArea()->setActiveSubWindow(window.mdiArea()->subWindowList().last());
  QAction* pdf = menu(window, QStringLiteral("文件(&F)"))->findChild<QAction*>(QStringLiteral("PrintToPdf"));
  ASSERT_NE(pdf, nullptr);
  EXPECT_FALSE(pdf->isEnabled());
  form->OnSetToolState(form, tbPrinter, true);
  EXPECT_TRUE(pdf->isEnabled()) << "enabled with the print command";

  const QString file = folder.filePath(QStringLiteral("tenants.pdf"));
  window.printToPdf(file);
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the PDF was written";
  EXPECT_TRUE(written.read(5).startsWith("%PDF-"));
  EXPECT_GT(written.size(), 1000);
  EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
  EXPECT_TRUE(shown.empty());

  // A file that cannot be written is refused, in words the user reads, and the window stays.
  const QString unwritable = file + QStringLiteral("/tenants.pdf");
  window.printToPdf(unwritable);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.front().title, QStringLiteral("打印"));
  EXPECT_TRUE(shown.front().text.contains(QStringLiteral("无法写入文件")))
      << shown.front().text.toStdString();
  EXPECT_TRUE(shown.front().text.contains(unwritable));
  EXPECT_TRUE(written.exists()) << "the earlier PDF is kept";
  EXPECT_EQ(window.mdiArea()->subWindowList().size(), 1);

  form->OnSetToolState(form, tbPrinter, false);
  EXPECT_FALSE(pdf->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Databases, DeskWindow, allBackends(), backendName);

TEST_P(DeskWindow, module_windows_open_inside_the_area_and_tiling_covers_it_with_every_window_in_view)
{
  const auto host = session();
  desk::MainWindow window(*host, *module);
  window.show();
  // The registration sheet cannot shrink below its layout; the small screen users still have
  // holds it, a smaller one does not.
  if (window.screen()->size().width() < 1024)
    GTEST_SKIP() << "needs a screen of 1024 x 768 at least; the test desk_windows_tile_1024x768 gives one";
  QApplication::processEvents();
  QMdiArea* area = window.mdiArea();
  const QRect view = area->viewport()->rect();
  auto frames = [&] {
    QStringList texts;
    for (QMdiSubWindow* sub : area->subWindowList())
      texts << QStringLiteral("%1,%2 %3x%4").arg(sub->x()).arg(sub->y()).arg(sub->width()).arg(sub->height());
    return QStringLiteral("view %1x%2, frames ").arg(view.width()).arg(view.height()) +
           texts.join(QStringLiteral("; "));
  };
  for (const char* name : {"CategoryCodeForm", "EvaluateExpertForm", "ExpertQueryForm"}) {
    ASSERT_NE(open(window, QLatin1String(name)), nullptr) << name;
    QMdiSubWindow* sub = area->subWindowList().last();
    EXPECT_TRUE(view.contains(sub->geometry())) << name << ": " << frames().toStdString();
  }

  // The menu's command, as the user picks it.
  QAction* tile = nullptr;
  for (QAction* action : menu(window, QStringLiteral("窗口(&W)"))->actions())
    if (action->text() == QStringLiteral("平铺(&T)"))
      tile = action;
  ASSERT_NE(tile, nullptr);
  tile->trigger();
  QApplication::processEvents();
  EXPECT_EQ(area->viewport()->rect(), view) << "the area does not grow past what it shows";
  for (QMdiSubWindow* sub : area->subWindowList())
    EXPECT_TRUE(view.contains(sub->geometry())) << frames().toStdString();
  // Every point of the view lies in some window: no part of it is left blank.
  for (int x = view.left(); x <= view.right(); x += 17)
    for (int y = view.top(); y <= view.bottom(); y += 17) {
      const QPoint point(x, y);
      const auto subs = area->subWindowList();
      ASSERT_TRUE(std::any_of(subs.begin(), subs.end(),
                              [&](QMdiSubWindow* sub) { return sub->geometry().contains(point); }))
          << "blank at " << x << "," << y << ": " << frames().toStdString();
    }
  EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
}
