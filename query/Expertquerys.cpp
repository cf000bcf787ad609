/*
 * Shows a tree of categories beside a grid of experts and rereads the grid whenever the selected
 * node, a filter box or the search text changes. FormCreate first uses the one query to build the
 * tree, then hands it to the grid and selects the root, which brings the first load through
 * ItemTreeChange. Each load closes the query, builds the SQL from the node and the filters, opens,
 * sorts, fits the columns and sets the tool buttons. The chosen order lives in FSortText and so
 * outlasts the reloads. Installed hooks add a search row, two columns and a status menu, and
 * FHooks tells whether those exist.
 */
#include "query/Expertquerys.h"

#include "ui_Expertquerys.h"

#include "categories/CategoryRules.h"
#include "experts/Tenexperts.h"
#include "extensions/ExtensionSwitch.h"
#include "platform/controls/DataControls.h"
#include "platform/data/DataSet.h"
#include "platform/data/Dialect.h"
#include "platform/data/QueryCloser.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/grid/DBGrid.h"
#include "platform/sheets/GridSheet.h"
#include "platform/sheets/SheetError.h"
#include "platform/sheets/SheetWriter.h"
#include "platform/views/TreeView.h"
#include "query/DrawHooks.h"
#include "query/Selectattends.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// A category node keeps its Id: a code may hold blanks, so the caption cannot give it back.
// The root carries none.
class TQueryNode final : public plat::NodeRecord {
public:
  // In the initializer the outer Id is the member and the inner one the parameter, so the caller's
  // string is moved in.
  explicit TQueryNode(QString Id) : Id(std::move(Id)) {}
  QString Id;
};

// Gives null for a null node and for a node without a record such as the root; callers read null
// as "no category to filter by".
const TQueryNode* CategoryOf(const plat::TreeNode* Node)
{
  return Node ? dynamic_cast<const TQueryNode*>(Node->data()) : nullptr;
}

// Plain literals, so the table needs no QString at start-up; Field is read as Latin-1, Upper and
// Title as UTF-8.
struct Column {
  const char* Field;
  const char* Upper;
  const char* Title;
  int Width; // 0: the grid's default
};

// The order here is the order of the grid's columns, and each Field must also be named in the
// SELECT of ItemTreeChange.
const Column Columns[] = {
    {"Name", "", "姓名", 50},
    {"Ident", "", "身份证", 158},
    {"Sex", "", "性别", 26},
    {"Birthday", "", "出生日期", 58},
    {"Organise", "工作单位", "名称", 134},
    {"Property", "工作单位", "性质", 54},
    {"JobList", "工作单位", "从事专业", 72},
    {"Opinion", "工作单位", "推荐", 32},
    {"School", "", "毕业院校", 0},
    {"JobTitle", "", "职称", 0},
    {"Address", "", "通讯地址", 0},
    {"CallOn", "", "联系方式", 0},
    {"EnterFor", "报名事项", "报名方式", 0},
    {"AskDate", "报名事项", "日期", 0},
};

} // namespace

// Builds only what needs no host: the On... callbacks for images, rights and the database are
// first used in FormCreate. The data source and the query are children of the form and are freed
// with it.
TExpertQuery::TExpertQuery(QObject* AOwner)
    : TUserForm(AOwner), ui(std::make_unique<Ui::TExpertQuery>()), DataSource(new plat::DataSource(this)),
      DataQuery(new plat::Query(this))
{
  ui->setupUi(this);
  setFormStyle(plat::FormStyle::MdiChild);

  // The left side keeps its width, the grid takes what the window gains.
  ui->Splitter->setStretchFactor(0, 0);
  ui->Splitter->setStretchFactor(1, 1);
  ui->Splitter->setSizes({185, width() - 185});
  ui->ItemTree->setReadOnly(true);
  // Codes three levels deep do not fit the panel: the tree scrolls sideways instead of eliding.
  // Fitted when nodes show or hide, not by the header on every change of a node's image, which
  // would measure every caption in view twice a selection.
  ui->ItemTree->header()->setStretchLastSection(false);
  ui->BtnReadin->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  ui->BtnExpert->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));

  DataSource->setObjectName(QStringLiteral("DataSource"));
  DataQuery->setObjectName(QStringLiteral("DataQuery"));
  DataQuery->setReadOnly(true);

  ui->DataGrid->setDataSource(DataSource);
  ui->DataGrid->setReadOnly(true);
  ui->DataGrid->verticalHeader()->setDefaultSectionSize(20);
  ui->DataGrid->setRowsResizable(true);
  for (const Column& shown : Columns) {
    plat::GridColumn column;
    column.fieldName = QString::fromLatin1(shown.Field);
    column.upperTitle = QString::fromUtf8(shown.Upper);
    column.title = QString::fromUtf8(shown.Title);
    if (shown.Width > 0)
      column.width = shown.Width;
    column.readOnly = true;
    // This marker must agree with the FSortText that FormCreate starts with, or the heading would
    // show an order the rows do not have.
    if (column.fieldName == QLatin1String("Name"))
      column.marker = plat::SortMarker::Ascending;
    else if (column.fieldName == QLatin1String("Sex")) {
      // The two lists run in step: key 0 stands beside 男, key 1 beside 女.
      column.keyList = QStringList{QStringLiteral("0"), QStringLiteral("1")};
      column.pickList = QStringList{QStringLiteral("男"), QStringLiteral("女")};
    } else if (column.fieldName == QLatin1String("Birthday"))
      column.displayFormat = QStringLiteral("YYYY年M月");
    else if (column.fieldName == QLatin1String("AskDate"))
      column.displayFormat = QStringLiteral("YYYY年M月D日");
    else if (column.fieldName == QLatin1String("Opinion"))
      column.checkBox = true;
    ui->DataGrid->addColumn(column);
  }
  ui->DataGrid->setFrozenFirstColumn(true);
  ui->DataGrid->showSortMarkers();
  // Columns are fitted to the rows in view and this many more, so a long list opens as fast.
  ui->DataGrid->horizontalHeader()->setResizeContentsPrecision(200);

  // Set before FormCreate runs, because expanding and selecting the root there already go through
  // these handlers.
  ui->ItemTree->OnChange = std::bind_front(&TExpertQuery::ItemTreeChange, this);
  ui->ItemTree->OnCollapsed = std::bind_front(&TExpertQuery::ItemTreeCollapsed, this);
  ui->ItemTree->OnExpanded = std::bind_front(&TExpertQuery::ItemTreeExpanded, this);
  ui->DataGrid->OnTitleClick = std::bind_front(&TExpertQuery::DataGridTitleBtnClick, this);
  // Qt emits clicked for a click but not for setChecked, so code that sets a box does not start a
  // query by itself.
  connect(ui->Auditing, &QCheckBox::clicked, this, plat::boundary([this] { OptionsClick(); }));
  connect(ui->NotSub, &QCheckBox::clicked, this, plat::boundary([this] { OptionsClick(); }));
  connect(ui->BtnReadin, &QToolButton::clicked, this, plat::boundary([this] { BtnReadinClick(); }));
  connect(ui->BtnExpert, &QToolButton::clicked, this, plat::boundary([this] { BtnExpertClick(); }));
  OnCreate = [this] { FormCreate(); };
}

TExpertQuery::~TExpertQuery() = default;

void TExpertQuery::FormCreate()
{
  FCurrentNode = nullptr;
  FSortText = QStringLiteral("Name");

  ui->ItemTree->setImages(OnGetImageList());
  // One list serves both purposes, so the state image and the folder images are indexes into the
  // same list. With state images set, the tree composes icons 32 by 16, the state in the left half
  // and the node's own image in the right.
  ui->ItemTree->setStateImages(ui->ItemTree->images());
  FFolderImage = OnGetImageIndex(QStringLiteral("Folder"));
  FItemImage = OnGetImageIndex(QStringLiteral("Item"));
  FStateImage = OnGetImageIndex(QStringLiteral("State"));
  // The root gets no TQueryNode, which makes selecting it list the experts of the whole register
  // without a category condition.
  plat::TreeNode* root = ui->ItemTree->addChild(nullptr, QStringLiteral("全部专业"));
  root->setImageIndex(FFolderImage);
  root->setSelectedIndex(FFolderImage);

  OnAddUserButton(ui->BtnReadin);
  OnAddUserButton(ui->BtnExpert);
  if (ext::extensionsOn()) {
    BtnExport = new QToolButton(this);
    BtnExport->setObjectName(QStringLiteral("BtnExport"));
    BtnExport->setText(QStringLiteral("导出"));
    BtnExport->setToolTip(QStringLiteral("把列表导出为 Excel 工作簿或 CSV 文件"));
    BtnExport->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    connect(BtnExport, &QToolButton::clicked, this, plat::boundary([this] {
              const QString path = QFileDialog::getSaveFileName(
                  this, QStringLiteral("导出专家列表"), QStringLiteral("专家列表.xlsx"),
                  QStringLiteral("Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)"));
              if (!path.isEmpty())
                ExportList(path);
            }));
    OnAddUserButton(BtnExport);
  }
  // With the extensions off FHooks stays null even if hooks are installed, so later code tests
  // FHooks alone.
  if (ext::extensionsOn())
    FHooks = RegisterHooks::installed();
  // Must come before the root is selected below: with hooks, ItemTreeChange reads the search box
  // and the check box made here.
  if (FHooks)
    CreateExtensionControls();

  // Byte order on every database: a collation that skips punctuation puts "10." between "1."
  // and "1.2.", and the walk below would lose the parent of "1.2.".
  const QString byteOrder = plat::Dialect::ofKindName(OnGetDatabaseKind()).byteOrder();
  DataQuery->clearSql();
  DataQuery->addSql(QStringLiteral("SELECT Id, Name, IsClass FROM TEN_CATEGORY"));
  DataQuery->addSql(QStringLiteral("WHERE Inc = ") + QString::number(OnGetInc()));
  DataQuery->addSql(QStringLiteral("ORDER BY Id") + byteOrder);
  {
    const plat::QueryCloser closer(*DataQuery);
    // If the query does not open, the tree keeps the root alone and the window can still list
    // experts through it.
    if (OnOpenDataSet(DataQuery)) {
      const plat::Field& id = DataQuery->fieldByName(QStringLiteral("Id"));
      const plat::Field& name = DataQuery->fieldByName(QStringLiteral("Name"));
      const plat::Field& isClass = DataQuery->fieldByName(QStringLiteral("IsClass"));
      // The tree is built outside the view and put in at once; a node with no parent here hangs
      // from the root.
      std::vector<std::unique_ptr<plat::TreeNode>> top;
      // The node added last, from which the parent of the next code is sought by climbing. It may
      // be null, which means the next node goes to the top level.
      plat::TreeNode* last = nullptr;
      for (DataQuery->first(); !DataQuery->eof(); DataQuery->next()) {
        const QString code = id.asString();
        // Sorted codes put a parent before its children, so one pass is enough. After "1.", "1.2."
        // and "1.2.1.", the code "2." climbs past all three to null and starts a new top node,
        // while "1.3." would stop at "1.".
        while (last && !categoryrules::liesUnder(code, CategoryOf(last)->Id))
          last = last->parentNode();
        // The node is not in the tree yet, so setting its images, tip and record notifies no view.
        auto node = ui->ItemTree->newNode(code + QLatin1Char(' ') + name.asString());
        const int image = OnFieldAsBoolean(isClass) ? FFolderImage : FItemImage;
        node->setImageIndex(image);
        node->setSelectedIndex(image);
        node->setToolTip(0, node->text());
        node->setData(std::make_unique<TQueryNode>(code));
        // Ownership passes to the parent node or to the vector. In the second case the raw pointer
        // is taken before the move; it stays valid as the vector grows, since only the unique_ptr
        // moves and not the node.
        if (last) {
          last = ui->ItemTree->addChild(last, std::move(node));
        } else {
          last = node.get();
          top.push_back(std::move(node));
        }
      }
      ui->ItemTree->addChildren(root, std::move(top));
    }
  }
  // Attached after the categories have been read, so the grid is not bound to them; from here on
  // the same query serves the expert list.
  DataSource->setDataSet(DataQuery);

  if (root->hasChildren())
    ui->ItemTree->expandNode(root);
  ui->ItemTree->resizeColumnToContents(0);
  // A grid query that fails is reported, and the window stays open on the tree.
  plat::guarded([&] { ui->ItemTree->select(root); });
}

// Runs when the selection moves, and again for the same node when a filter changes. Node must not
// be null. If a step throws, the guard below turns the controls back on, and the count stays at 0
// with the row tools off.
void TExpertQuery::ItemTreeChange(plat::TreeNode* Node)
{
  // -1 takes the mark off the node left behind; its space in the icon remains, so the caption does
  // not shift. FCurrentNode is a raw pointer, which holds because this form deletes no nodes once
  // the tree is built.
  if (FCurrentNode)
    FCurrentNode->setStateIndex(-1);
  FCurrentNode = Node;
  Node->setStateIndex(FStateImage);

  // The grid shows the new rows once, sorted, instead of every step on the way.
  DataQuery->disableControls();
  // Balances disableControls if anything below throws. On the normal path it is dismissed and the
  // call made by hand, because the columns can be measured only after the grid shows the rows.
  auto resume = qScopeGuard([this] { DataQuery->enableControls(); });
  // Until the new rows are in, nothing may act on the old ones.
  DataQuery->close();
  ui->PanelBottom->setText(QStringLiteral("0"));
  const TQueryNode* category = CategoryOf(Node);
  SetToolStates(false, category != nullptr);

  const QString inc = QString::number(OnGetInc());
  DataQuery->clearSql();
  DataQuery->addSql(
      QStringLiteral("SELECT Name, Ident, Sex, Birthday, Organise, Property, School, JobTitle,"));
  // The two extra fields are read only with hooks, which is also when CreateExtensionControls has
  // added columns for them and the context menu can ask for Disabled.
  DataQuery->addSql(QStringLiteral("  JobList, Address, CallOn, EnterFor, Opinion, AskDate") +
                    (FHooks ? QStringLiteral(", Disabled, CanAttend") : QString()));
  DataQuery->addSql(QStringLiteral("FROM TEN_EXPERT"));
  DataQuery->addSql(QStringLiteral("WHERE Inc = ") + inc);
  if (FHooks) {
    // The clause is joined with a bare AND, so one that holds an OR must bring its own brackets.
    // Its parameter names must differ from those of the category condition below, which uses Id.
    const RegisterHooks::Clause found = FHooks->searchClause(*this, FFindBox->text());
    if (!found.text.isEmpty()) {
      DataQuery->addSql(QStringLiteral("AND ") + found.text);
      for (const auto& [name, value] : found.params)
        DataQuery->setParam(name, value);
    }
    // In SQL a comparison with NULL is not true, so without the IS NULL part experts whose
    // Disabled was never filled in would vanish from the list.
    if (FHideSuspended->isChecked())
      DataQuery->addSql(QStringLiteral("AND (Disabled = 0 OR Disabled IS NULL)"));
  }
  if (category) {
    // In byte order, so the database can seek its index on the category.
    const plat::Dialect dialect = plat::Dialect::ofKindName(OnGetDatabaseKind());
    // A subquery rather than a join: an expert with several matching rows in TEN_ATTEND is still
    // listed once.
    DataQuery->addSql(QStringLiteral("AND Ident IN (SELECT Expert FROM TEN_ATTEND"));
    DataQuery->addSql(QStringLiteral("  WHERE Inc = ") + inc);
    // Checked, the box limits the list to the category itself; unchecked, the categories below it
    // count too.
    if (ui->NotSub->isChecked()) {
      DataQuery->addSql(QStringLiteral("  AND Category") + dialect.byteOrder() + QStringLiteral(" = :Id"));
      DataQuery->setParam(QStringLiteral("Id"), category->Id);
    } else {
      // The text and its parameters belong together: whatever names the condition contains are
      // filled by bindTo on the same query.
      const auto subtree =
          categoryrules::subtree(QStringLiteral("Category"), QStringLiteral("Id"), category->Id, dialect);
      DataQuery->addSql(QStringLiteral("  AND ") + subtree.text);
      subtree.bindTo(*DataQuery);
    }
    // Inside the subquery, so it is the entry for this category, or one below it, that must be
    // audited, not just some entry of the expert. At the root the box has no effect.
    if (ui->Auditing->isChecked())
      DataQuery->addSql(QStringLiteral("  AND Auditing <> 0"));
    DataQuery->addSql(QStringLiteral(")"));
  }
  DataQuery->open();
  // The SQL has no ORDER BY, so the order of the rows comes from here on each load.
  ApplySort();
  // The sort leaves the cursor on the row that came first from the database.
  DataQuery->first();
  resume.dismiss();
  DataQuery->enableControls();
  // Measured once the grid holds the rows.
  FitColumns();

  const int rows = DataQuery->recordCount();
  ui->PanelBottom->setText(QString::number(rows));
  SetToolStates(rows > 0, category != nullptr);
}

// Calls the handler directly, since selecting the node that is already current would be ignored by
// the tree and nothing would be reread.
void TExpertQuery::OptionsClick()
{
  if (plat::TreeNode* node = ui->ItemTree->selected())
    ItemTreeChange(node);
}

void TExpertQuery::DataGridTitleBtnClick(int Column)
{
  plat::DBGrid* grid = ui->DataGrid;
  const QString field = grid->column(Column).fieldName;
  // The first click on an unsorted column sorts it upwards, the next downwards, then upwards
  // again; there is no way back to unsorted.
  switch (grid->sortMarker(Column)) {
  case plat::SortMarker::None:
  case plat::SortMarker::Descending:
    grid->setSortMarker(Column, plat::SortMarker::Ascending);
    FSortText = field;
    break;
  case plat::SortMarker::Ascending:
    grid->setSortMarker(Column, plat::SortMarker::Descending);
    FSortText = field + QStringLiteral(" DESC");
    break;
  }
  // With the query closed, as after a failed load, the choice is just kept in FSortText and the
  // next load applies it.
  if (DataQuery->active())
    ApplySort();
}

void TExpertQuery::ItemTreeExpanded(plat::TreeNode* Node)
{
  // The image list must hold the picture for an expanded node directly after the folder, as no
  // separate index is asked for.
  Node->setImageIndex(FFolderImage + 1);
  Node->setSelectedIndex(FFolderImage + 1);
  // The header does not follow the content by itself, so the column is fitted here to captions
  // that have just come into view.
  ui->ItemTree->resizeColumnToContents(0);
}

void TExpertQuery::ItemTreeCollapsed(plat::TreeNode* Node)
{
  Node->setImageIndex(FFolderImage);
  Node->setSelectedIndex(FFolderImage);
  ui->ItemTree->resizeColumnToContents(0);
}

void TExpertQuery::PrinterClick()
{
  PrintData(false);
}

void TExpertQuery::PreviewClick()
{
  PrintData(true);
}

// Describes the list in print and export. The two boxes are mentioned only for a category, because
// at the root they do not change the query: there the line is just "专业: 全部专业".
QString TExpertQuery::Subtitle() const
{
  const plat::TreeNode* node = ui->ItemTree->selected();
  QString subtitle = QStringLiteral("专业: ") + (node ? node->text() : QString());
  if (CategoryOf(node)) {
    if (ui->Auditing->isChecked())
      subtitle += QStringLiteral("   审定专家");
    if (!ui->NotSub->isChecked())
      subtitle += QStringLiteral("   含下属专业");
  }
  return subtitle;
}

void TExpertQuery::PrintData(bool Preview)
{
  OnPrintGrid(ui->DataGrid, caption(), Subtitle(), Preview);
}

// Returns false when the extensions are off, when no list is open, or after a SheetError, which is
// shown to the user first. Other exceptions pass on to the caller.
bool TExpertQuery::ExportList(const QString& path)
{
  if (!ext::extensionsOn() || !DataQuery->active())
    return false;
  try {
    // The title is the window caption up to its first blank, so "A B" gives "A".
    plat::SheetWriter::write(
        plat::GridSheet::tableOf(*ui->DataGrid, caption().section(QLatin1Char(' '), 0, 0), Subtitle()), path);
  } catch (const plat::SheetError& error) {
    plat::MessageRequest request;
    request.owner = this;
    request.title = QStringLiteral("导出");
    request.text = error.message();
    request.icon = plat::MessageIcon::Warning;
    plat::messageBox(request);
    return false;
  }
  return true;
}

void TExpertQuery::BtnReadinClick()
{
  if (const TQueryNode* category = CategoryOf(ui->ItemTree->selected()))
    OpenPanelDraw(category->Id);
}

// Starts a draw for the category with this id. An installed opener takes over completely and the
// plain dialog below is then not created.
void TExpertQuery::OpenPanelDraw(const QString& id)
{
  // A host that uses the extensions keeps every draw it accepts.
  if (ext::extensionsOn() && DrawHooks::opener()) {
    DrawHooks::opener()(this, id);
    return;
  }
  // The dialog's outcome is not used: the panel lives on its screen only.
  std::unique_ptr<TSelectAttend> draw(plat::create<TSelectAttend>(this));
  // The category is loaded before the modal run. The unique_ptr frees the dialog when the method
  // ends, also when loading throws.
  draw->setCaption(QStringLiteral("评标专家抽取"));
  draw->LoadCategory(id);
  draw->showModal();
}

void TExpertQuery::BtnExpertClick()
{
  // Only an open grid has a current expert.
  if (!DataQuery->active() || DataQuery->recNo() < 0)
    return;
  // Taken as a copy, so the sheet does not depend on where the query's cursor stands later.
  const QString ident = DataQuery->fieldByName(QStringLiteral("Ident")).asString();
  std::unique_ptr<TTenExpert> sheet(plat::create<TTenExpert>(this));
  sheet->setCaption(QStringLiteral("专家登记表"));
  sheet->LoadExpert(ident);
  sheet->showModal();
}

void TExpertQuery::CreateExtensionControls()
{
  // The right is asked for once; the menu and StatusClick rely on this stored answer for as long
  // as the window lives.
  FUpdateRight = OnCheckRight(this, QStringLiteral("Update"), QStringLiteral("修改"));

  // The search row stands above the grid
  auto* right = new QWidget;
  right->setObjectName(QStringLiteral("PanelGrid"));
  auto* layout = new QVBoxLayout(right);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* row = new QHBoxLayout;
  FFindBox = new QLineEdit(right);
  FFindBox->setObjectName(QStringLiteral("FindBox"));
  FFindBox->setPlaceholderText(QStringLiteral("查找：姓名、拼音、身份证号、单位、电话"));
  FFindBox->setClearButtonEnabled(true);
  FHideSuspended = new QCheckBox(QStringLiteral("不显示暂停抽取的专家"), right);
  FHideSuspended->setObjectName(QStringLiteral("HideSuspended"));
  FHideSuspended->setFocusPolicy(Qt::NoFocus);
  row->addWidget(FFindBox, 1);
  row->addWidget(FHideSuspended);
  layout->addLayout(row);
  const int gridIndex = ui->Splitter->indexOf(ui->DataGrid);
  // The new panel takes the grid's place in the splitter, which leaves the grid without a parent
  // until the layout adopts it in the next line.
  ui->Splitter->replaceWidget(gridIndex, right);
  layout->addWidget(ui->DataGrid, 1);
  // A stretch factor belongs to the widget and not to the position, so the new panel needs its own
  // to go on taking the width the window gains.
  ui->Splitter->setStretchFactor(gridIndex, 1);

  const std::pair<const char*, const char*> columns[] = {{"Disabled", "暂停"}, {"CanAttend", "暂不能出席至"}};
  for (const auto& [field, title] : columns) {
    plat::GridColumn column;
    column.fieldName = QString::fromLatin1(field);
    column.title = QString::fromUtf8(title);
    column.readOnly = true;
    if (column.fieldName == QLatin1String("Disabled")) {
      column.checkBox = true;
      column.width = 32;
    } else {
      column.displayFormat = QStringLiteral("YYYY年M月D日");
    }
    ui->DataGrid->addColumn(column);
  }
  ui->DataGrid->showSortMarkers();

  ui->DataGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui->DataGrid, &QWidget::customContextMenuRequested, this,
          plat::boundary([this](const QPoint& position) { GridContextMenu(position); }));
  // Fires on each edit, the clear button included: typing three letters runs three queries.
  connect(FFindBox, &QLineEdit::textChanged, this,
          plat::boundary([this](const QString&) { OptionsClick(); }));
  connect(FFindBox, &QLineEdit::returnPressed, this, plat::boundary([this] { FindBoxReturn(); }));
  connect(FHideSuspended, &QCheckBox::clicked, this, plat::boundary([this] { OptionsClick(); }));
}

// The rows already match the text, because each edit has reloaded them. Moving to the first row
// matters, since BtnExpertClick opens whichever expert is current.
void TExpertQuery::FindBoxReturn()
{
  // Enter opens the sheet of the first hit as the grid shows it
  if (!DataQuery->active() || DataQuery->isEmpty())
    return;
  DataQuery->first();
  BtnExpertClick();
}

void TExpertQuery::GridContextMenu(const QPoint& position)
{
  const QModelIndex index = ui->DataGrid->indexAt(position);
  if (!DataQuery->active() || !index.isValid())
    return;
  // Makes the row under the mouse the current one, which is where StatusClick takes the expert
  // from. Grid rows and record numbers both count from 0.
  DataQuery->setRecNo(index.row());
  const bool suspended = DataQuery->fieldByName(QStringLiteral("Disabled")).asInteger() != 0;
  QMenu menu(ui->DataGrid);
  QAction* suspend = menu.addAction(suspended ? QStringLiteral("恢复抽取") : QStringLiteral("暂停抽取"));
  QAction* unavailable = menu.addAction(QStringLiteral("暂不能出席至…"));
  suspend->setObjectName(QStringLiteral("ActSuspend"));
  unavailable->setObjectName(QStringLiteral("ActUnavailable"));
  suspend->setEnabled(FUpdateRight);
  unavailable->setEnabled(FUpdateRight);
  // The state is captured by value when the menu opens, so the action does what its caption said.
  connect(suspend, &QAction::triggered, this, plat::boundary([this, suspended] {
            StatusClick(suspended ? RegisterHooks::Status::Resume : RegisterHooks::Status::Suspend);
          }));
  connect(unavailable, &QAction::triggered, this,
          plat::boundary([this] { StatusClick(RegisterHooks::Status::Unavailable); }));
  // For a scrolling view Qt gives the position in viewport coordinates, which indexAt expects too,
  // so the viewport does the mapping. exec returns after the menu closes, so the menu can live on
  // the stack.
  menu.exec(ui->DataGrid->viewport()->mapToGlobal(position));
}

void TExpertQuery::StatusClick(RegisterHooks::Status status)
{
  if (!FHooks || !FUpdateRight || !DataQuery->active() || DataQuery->recNo() < 0)
    return;
  // Must be copied before the reload below, which closes the query and loses the current row.
  const QString ident = DataQuery->fieldByName(QStringLiteral("Ident")).asString();
  if (!FHooks->changeStatus(*this, this, ident, status))
    return;
  // The reload applies the filters to the new status, so the expert may have left the list. The
  // field is looked up afterwards, from the reopened query.
  OptionsClick();
  // The changed expert stays the current row when he is still listed
  const plat::Field& idents = DataQuery->fieldByName(QStringLiteral("Ident"));
  for (DataQuery->first(); !DataQuery->eof(); DataQuery->next())
    if (idents.asString() == ident)
      return;
  // Reached when the expert is no longer listed; the search has run past the last row, so the
  // cursor goes back to the top.
  DataQuery->first();
}

void TExpertQuery::ApplySort()
{
  // Undoes what DataGridTitleBtnClick builds: "Name DESC" loses its last 5 characters and sorts
  // Name downwards, while plain "Name" sorts upwards.
  const bool descending = FSortText.endsWith(QLatin1String(" DESC"));
  const QString field = descending ? FSortText.chopped(5) : FSortText;
  DataQuery->sortBy(field, !descending);
}

void TExpertQuery::FitColumns()
{
  plat::DBGrid* grid = ui->DataGrid;
  for (int index = 0; index < grid->columnCount(); ++index) {
    // A check box column shows no text to measure, so it keeps its width.
    if (grid->column(index).checkBox)
      continue;
    // Only ever wider: the layout's width is the least, and a width the user gave stays.
    const int wanted = FColumnFit.widthWithHeader(*grid, index);
    // A column 50 wide that needs 63 grows to 63; a later list that needs only 40 leaves it there.
    if (wanted > grid->columnWidth(index))
      grid->setColumnWidth(index, wanted);
  }
}

// Printing, the expert sheet and the export need rows; the draw needs a category as well, so it
// stays off at the root however long the list is. BtnExport is null when the extensions are off.
void TExpertQuery::SetToolStates(bool HasRows, bool IsCategory)
{
  OnSetToolState(this, tbPrinter, HasRows);
  OnSetToolState(this, tbPreview, HasRows);
  OnSetToolState(ui->BtnReadin, tbUserButton, HasRows && IsCategory);
  OnSetToolState(ui->BtnExpert, tbUserButton, HasRows);
  if (BtnExport)
    OnSetToolState(BtnExport, tbUserButton, HasRows);
}
