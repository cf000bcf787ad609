/*
 * Builds a scripted host for tests of module forms. The constructor puts the window in place as
 * the application's main window and registers a creation handler, through which each new form has
 * its callbacks set to lambdas. These first log the call through record, then answer from a member
 * the test can set, from a drawn or computed default, or from the desk::hostservices functions
 * that do real database work. Printing callbacks meet in print, which writes a PDF only on
 * request. The lambdas hold a pointer to the host and read its members when called, so a test can
 * change an answer after the form was filled.
 */
#include "tests/support/TestHost.h"

#include "desk/printing/GridPrinter.h"
#include "desk/session/HostServices.h"
#include "platform/data/DataSet.h"
#include "platform/forms/Application.h"
#include "platform/forms/ImageList.h"
#include "platform/grid/DBGrid.h"

#include <QAbstractButton>
#include <QMdiArea>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>

namespace {

using Draw = void (*)(QPainter& painter);

QIcon drawnIcon(Draw draw)
{
  QPixmap pixmap(16, 16);
  // A new pixmap has undefined contents, so it is cleared before drawing; otherwise stray pixels
  // could show around the shape.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  return QIcon(pixmap);
}

// The shared images a host hands out: the open folder must come right after "Folder".
std::unique_ptr<plat::ImageList> makeImages()
{
  auto images = std::make_unique<plat::ImageList>();
  images->add(QStringLiteral("Folder"), drawnIcon([](QPainter& p) {
                p.setBrush(QColor(230, 190, 80));
                p.drawRect(1, 4, 14, 10);
              }));
  images->add(QStringLiteral("FolderOpen"), drawnIcon([](QPainter& p) {
                p.setBrush(QColor(240, 210, 110));
                p.drawPolygon(QPolygon({{1, 14}, {3, 6}, {15, 6}, {13, 14}}));
              }));
  images->add(QStringLiteral("Item"), drawnIcon([](QPainter& p) {
                p.setBrush(Qt::white);
                p.drawRect(3, 1, 10, 14);
              }));
  images->add(QStringLiteral("State"), drawnIcon([](QPainter& p) {
                p.setBrush(QColor(40, 160, 60));
                p.drawEllipse(4, 4, 8, 8);
              }));
  images->add(QStringLiteral("Inc"), drawnIcon([](QPainter& p) {
                p.setBrush(QColor(70, 110, 200));
                p.drawRect(2, 2, 12, 12);
              }));
  images->add(QStringLiteral("Logon"), drawnIcon([](QPainter& p) {
                p.setBrush(QColor(200, 120, 80));
                p.drawEllipse(5, 1, 6, 6);
                p.drawRect(3, 8, 10, 7);
              }));
  return images;
}

// A colour of its own for every role, so a test can tell which role a control was painted with.
QColor roleColor(int role)
{
  // The hue steps by 33 degrees and wraps at 360: role 3 gets 99, role 11 gets 363 % 360 = 3. Hues
  // first repeat 120 roles apart, so roles 0 to 119 all differ.
  return QColor::fromHsv((role * 33) % 360, 90, 235);
}

QString defaultToolCaption(int command)
{
  // Indexed directly by the command's number, so the entries must keep the order of the command
  // values, and the last one belongs to tbUserButton.
  static const char* const captions[] = {"打开", "保存",     "删除", "刷新", "追加", "插入",
                                         "取消", "删除记录", "打印", "预览", "字体", "按钮"};
  // A command outside the table gives a null string instead of reading past the array.
  return command >= 0 && command <= tbUserButton ? QString::fromUtf8(captions[command]) : QString();
}

} // namespace

TestHost::TestHost(QString connectionString)
    : connectionString(std::move(connectionString)), images(makeImages()), mdi_(new QMdiArea(this))
{
  setCentralWidget(mdi_);
  resize(1024, 768);

  auto& app = plat::Application::instance();
  // The current window, area and handler must be read before the two setters below overwrite them,
  // since the destructor puts them back.
  previousWindow_ = app.mainWindow();
  previousMdi_ = app.mdiArea();
  previousHandler_ = app.mainCreationHandler();
  app.setMainWindow(this, mdi_);
  // Created objects that are not a TUserForm are ignored.
  app.setMainCreationHandler([this](QObject* sender) {
    if (auto* form = qobject_cast<TUserForm*>(sender))
      fillServices(form);
  });
}

TestHost::~TestHost()
{
  auto& app = plat::Application::instance();
  // Restores only while this host is still the main window, so one installed later is not
  // displaced. The saved window and area are guarded pointers and come back as null if they were
  // destroyed meanwhile.
  if (app.mainWindow() == this) {
    app.setMainWindow(previousWindow_, previousMdi_);
    app.setMainCreationHandler(previousHandler_);
  }
}

QString TestHost::connectionKind() const
{
  // The prefix test is case-sensitive, and whatever fails it, an empty string included, counts as
  // POSTGRESQL.
  return connectionString.startsWith(QLatin1String("sqlite:")) ? QStringLiteral("SQLITE")
                                                               : QStringLiteral("POSTGRESQL");
}

void TestHost::record(const QString& service, QObject* sender, QVariantList args)
{
  calls.push_back({service, sender, std::move(args)});
}

std::vector<ServiceCall> TestHost::callsOf(const QString& service) const
{
  // Returns copies in the order received, so the result stays valid after clearCalls.
  std::vector<ServiceCall> found;
  for (const auto& call : calls)
    if (call.service == service)
      found.push_back(call);
  return found;
}

bool TestHost::toolState(QObject* sender, TUserToolBar command) const
{
  // False means either disabled or never set; hasToolState tells the two apart.
  return toolStates_.value({sender, command}, false);
}

bool TestHost::hasToolState(QObject* sender, TUserToolBar command) const
{
  return toolStates_.contains({sender, command});
}

void TestHost::fillServices(TUserForm* form)
{
  form->OnGetUserColor = [this](TUserColor color) {
    record(QStringLiteral("OnGetUserColor"), nullptr, {int(color)});
    // An entry in colors wins over the computed role colour.
    return colors.value(color, roleColor(color));
  };
  form->OnGetImageList = [this] {
    record(QStringLiteral("OnGetImageList"));
    // The host keeps ownership of the list; the form only borrows the pointer.
    return images.get();
  };
  form->OnGetImageIndex = [this](const QString& name) {
    record(QStringLiteral("OnGetImageIndex"), nullptr, {name});
    return images->indexOf(name);
  };
  form->OnAddUserButton = [this](QAbstractButton* button) {
    record(QStringLiteral("OnAddUserButton"), button, {button ? button->objectName() : QString()});
  };
  form->OnSetToolState = [this](QObject* sender, TUserToolBar command, bool enabled) {
    record(QStringLiteral("OnSetToolState"), sender, {int(command), enabled});
    // Keeps just the latest state per sender and command; the earlier ones remain visible in
    // calls.
    toolStates_[{sender, int(command)}] = enabled;
  };
  form->OnProgress = [this](QObject* sender, int value) {
    record(QStringLiteral("OnProgress"), sender, {value});
  };
  form->OnUpdateColors = [this](QWidget* control) { record(QStringLiteral("OnUpdateColors"), control); };
  form->OnGetInc = [this] {
    record(QStringLiteral("OnGetInc"));
    return inc;
  };
  form->OnCheckRight = [this](QObject* owner, const QString& key, const QString& caption) {
    record(QStringLiteral("OnCheckRight"), owner, {key, caption});
    return rights.value(key, true);
  };
  form->OnGetToolCaption = [this](TUserToolBar command) {
    record(QStringLiteral("OnGetToolCaption"), nullptr, {int(command)});
    return toolCaptions.value(command, defaultToolCaption(command));
  };
  form->OnGetMessageText = [this](QObject* sender, QObject* owner, const QString& key, const QString& text) {
    record(QStringLiteral("OnGetMessageText"), sender, {QVariant::fromValue(owner), key, text});
    return messages.value(key, text);
  };
  form->OnGetConnectionString = [this] {
    record(QStringLiteral("OnGetConnectionString"));
    return connectionString;
  };
  form->OnGetDatabaseKind = [this] {
    record(QStringLiteral("OnGetDatabaseKind"));
    // A test can claim another database kind here without changing the connection. OnGetTypeName
    // still goes by connectionKind, so its answers do not follow this override.
    return databaseKind.isEmpty() ? connectionKind() : databaseKind;
  };
  form->OnTableExists = [this](const QString& table) {
    record(QStringLiteral("OnTableExists"), nullptr, {table});
    return desk::hostservices::tableExists(connectionString, table);
  };
  form->OnOpenDataSet = [this](plat::DataSet* dataSet) {
    // Stays empty for a dataset that is neither a query nor a table.
    QVariantList statement;
    if (auto* query = qobject_cast<plat::Query*>(dataSet)) {
      for (const auto& line : query->sql())
        statement << line;
    } else if (auto* table = qobject_cast<plat::Table*>(dataSet)) {
      statement << table->tableName();
    }
    record(QStringLiteral("OnOpenDataSet"), dataSet, statement);
    // The call is already recorded at this point, so a forced refusal still shows in calls. The
    // flag is cleared first, which limits the failure to one open, and the dataset is never
    // touched.
    if (failNextOpen) {
      failNextOpen = false;
      openErrors << QStringLiteral("The statement was refused.");
      return false;
    }
    // The database's own words: tests tell refusals apart by them.
    return desk::hostservices::openDataSet(
        dataSet, [this](const QString&, const QString& detail) { openErrors << detail; });
  };
  form->OnGetTypeName = [this](int fieldType) {
    record(QStringLiteral("OnGetTypeName"), nullptr, {fieldType});
    // Testing with contains lets a test answer with an empty name, which a check for an empty
    // value would mistake for a missing entry.
    return typeNames.contains(fieldType) ? typeNames.value(fieldType)
                                         : desk::hostservices::typeName(connectionKind(), fieldType);
  };
  form->OnFieldAsBoolean = [this](const plat::Field& field) {
    record(QStringLiteral("OnFieldAsBoolean"), nullptr, {field.fieldName()});
    return desk::hostservices::fieldAsBoolean(field);
  };
  form->OnLoadBlobFromFile = [this](plat::DataSet* dataSet, const QString& field, const QString& fileName) {
    record(QStringLiteral("OnLoadBlobFromFile"), dataSet, {field, fileName});
    desk::hostservices::loadBlobFromFile(dataSet, field, fileName);
  };
  form->OnSaveBlobToFile = [this](plat::DataSet* dataSet, const QString& field, const QString& fileName) {
    record(QStringLiteral("OnSaveBlobToFile"), dataSet, {field, fileName});
    return desk::hostservices::saveBlobToFile(dataSet, field, fileName);
  };
  form->OnPrintGrid = [this](plat::DBGrid* grid, const QString& title, const QString& subtitle,
                             bool preview) {
    record(QStringLiteral("OnPrintGrid"), grid, {title, subtitle, preview});
    // A null grid is still recorded, but there is nothing to build a document from.
    if (grid)
      print(desk::gridprinter::document(*grid, title, subtitle), preview);
  };
  form->OnPrintDocument = [this](const plat::PrintDocument& document, bool preview) {
    record(QStringLiteral("OnPrintDocument"), nullptr, {document.title(), document.subtitle(), preview});
    print(document, preview);
  };

  // The search covers nested children too, but only datasets that exist now. They get the present
  // connectionString; a later change reaches them only if the form is filled again.
  for (auto* dataSet : form->findChildren<plat::DataSet*>())
    dataSet->setConnectionString(connectionString);
}

void TestHost::print(const plat::PrintDocument& document, bool preview)
{
  // Previews and hosts without a printFile produce no output and leave printRefusal as the
  // previous print set it.
  if (printFile.isEmpty() || preview)
    return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(printFile);
  printer.setPageSize(QPageSize(QPageSize::A4));
  // The document sets up the printer after the format, file and page size are chosen and before
  // any drawing starts.
  document.setUp(printer);
  // Each print replaces the previous result, so a test must read it before printing again.
  printRefusal = document.print(printer);
}
