#include "categories/Categorycodes.h"

#include "ui_Categorycodes.h"

#include "categories/CategoryData.h"
#include "categories/CategoryRules.h"
#include "platform/controls/DataControls.h"
#include "platform/data/DataSet.h"
#include "platform/data/QueryCloser.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/grid/DBGrid.h"
#include "platform/views/TreeView.h"

#include <QStringBuilder>

#include <functional>
#include <vector>

namespace {

// Panel sizes a category may ask for; 0 forms no panel.
const QStringList ExpertKeys = {QStringLiteral("0"),  QStringLiteral("3"), QStringLiteral("5"),
                                QStringLiteral("7"),  QStringLiteral("9"), QStringLiteral("11"),
                                QStringLiteral("13"), QStringLiteral("15")};
const QStringList ExpertTexts = {QStringLiteral("不组成"), QStringLiteral("3 人"), QStringLiteral("5 人"),
                                 QStringLiteral("7 人"),   QStringLiteral("9 人"), QStringLiteral("11 人"),
                                 QStringLiteral("13 人"),  QStringLiteral("15 人")};

struct Column {
  const char* Field;
  const char* Title;
  int Width;
  bool ReadOnly; // a stored code is not typed over; a new row opens it
  bool CheckBox;
  bool PanelSizes; // a pick list of ExpertKeys shown as ExpertTexts
};

const Column Columns[] = {
    {"Item", "编码", 70, true, false, false},
    {"Name", "名称", 204, false, false, false},
    {"IsClass", "分类", 69, false, true, false},
    {"Experts", "专家人数", 82, false, false, true},
};

// The default panel size of a top-level category.
constexpr int RootExperts = 5;

TCategoryData* CategoryOf(const plat::TreeNode* Node)
{
  return Node ? dynamic_cast<TCategoryData*>(Node->data()) : nullptr;
}

QString CaptionOf(const QString& Item, const QString& Name)
{
  return Item % QLatin1Char('.') % Name.trimmed();
}

// Why the database refused a row, in the user's words.
QString RefusalText(const plat::DatabaseError& E, const QString& Id)
{
  using Refusal = plat::DatabaseError::Refusal;
  switch (E.refusal()) {
  case Refusal::Duplicate:
    return QStringLiteral("编码“%1”已经存在，请换一个编码。").arg(Id);
  case Refusal::MissingValue:
    return QStringLiteral("有必填的内容没有填写，名称不能为空。");
  case Refusal::MissingReference:
    return QStringLiteral("当前单位在数据库中不存在。");
  case Refusal::TooLong:
    return QStringLiteral("编码或名称太长。");
  case Refusal::ReadOnly:
    return QStringLiteral("数据库不允许写入：它是只读打开的，或当前用户没有写入权限。");
  case Refusal::RecordChanged:
    return QStringLiteral("该分类已被其他用户修改或删除。");
  case Refusal::ConnectionLost:
    return QStringLiteral("与数据库的连接已断开。");
  case Refusal::Other:
    break;
  }
  return QStringLiteral("数据库拒绝了这次保存。");
}

} // namespace

// The columns a category node is made of, looked up once for all the rows of an open dataset.
struct TCategoryCode::CategoryRow {
  explicit CategoryRow(const plat::DataSet& Row)
      : Id(Row.fieldByName(QStringLiteral("Id"))), Item(Row.fieldByName(QStringLiteral("Item"))),
        Parent(Row.fieldByName(QStringLiteral("Parent"))), Name(Row.fieldByName(QStringLiteral("Name"))),
        IsClass(Row.fieldByName(QStringLiteral("IsClass"))),
        Experts(Row.fieldByName(QStringLiteral("Experts")))
  {
  }

  const plat::Field& Id;
  const plat::Field& Item;
  const plat::Field& Parent;
  const plat::Field& Name;
  const plat::Field& IsClass;
  const plat::Field& Experts;
};

TCategoryCode::TCategoryCode(QObject* AOwner) : TUserForm(AOwner), ui(std::make_unique<Ui::TCategoryCode>())
{
  ui->setupUi(this);
  setFormStyle(plat::FormStyle::MdiChild);

  // The tree keeps its width, the grid takes what the window gains.
  ui->Splitter->setStretchFactor(0, 0);
  ui->Splitter->setStretchFactor(1, 1);
  ui->Splitter->setSizes({173, width() - 173});
  ui->CodeTree->setReadOnly(true);
  ui->CodeGrid->setRowsResizable(true);

  ADOQuery1 = new plat::Query(this);
  ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
  ADOQuery2 = new plat::Query(this);
  ADOQuery2->setObjectName(QStringLiteral("ADOQuery2"));
  DataSource1 = new plat::DataSource(this);
  DataSource1->setObjectName(QStringLiteral("DataSource1"));
  DataSource1->setDataSet(ADOQuery1);

  ui->CodeGrid->setDataSource(DataSource1);
  for (const Column& shown : Columns) {
    plat::GridColumn column;
    column.fieldName = QString::fromLatin1(shown.Field);
    column.title = QString::fromUtf8(shown.Title);
    column.width = shown.Width;
    column.readOnly = shown.ReadOnly;
    column.checkBox = shown.CheckBox;
    if (shown.PanelSizes) {
      column.keyList = ExpertKeys;
      column.pickList = ExpertTexts;
    }
    ui->CodeGrid->addColumn(column);
  }

  OnShow = [this] { FormShow(); };
  OnDestroy = [this] { FormDestroy(); };
  ADOQuery1->AfterInsert = std::bind_front(&TCategoryCode::ADOTable1AfterInsert, this);
  ADOQuery1->AfterEdit = std::bind_front(&TCategoryCode::ADOTable1AfterEdit, this);
  ADOQuery1->BeforePost = std::bind_front(&TCategoryCode::ADOTable1BeforePost, this);
  ADOQuery1->AfterPost = std::bind_front(&TCategoryCode::ADOTable1AfterPost, this);
  ADOQuery1->AfterCancel = std::bind_front(&TCategoryCode::ADOTable1AfterCancel, this);
  ADOQuery1->AfterDelete = std::bind_front(&TCategoryCode::ADOTable1AfterCancel, this);
  ADOQuery1->OnPostError = std::bind_front(&TCategoryCode::ADOQuery1PostError, this);
  ui->CodeTree->OnChanging = std::bind_front(&TCategoryCode::CodeTreeChanging, this);
  ui->CodeTree->OnChange = std::bind_front(&TCategoryCode::CodeTreeChange, this);
  ui->CodeTree->OnExpanding = std::bind_front(&TCategoryCode::CodeTreeExpanding, this);
  ui->CodeTree->OnExpanded = std::bind_front(&TCategoryCode::CodeTreeExpanded, this);
  ui->CodeTree->OnCollapsed = std::bind_front(&TCategoryCode::CodeTreeCollapsed, this);
}

TCategoryCode::~TCategoryCode()
{
  runDestroy();
}

void TCategoryCode::FormShow()
{
  // Restoring a minimized MDI window shows the form again; the tree is built once.
  if (ui->CodeTree->topLevelItemCount() > 0)
    return;

  ui->CodeTree->setImages(OnGetImageList());
  ui->CodeTree->setStateImages(ui->CodeTree->images());

  FFolderImage = OnGetImageIndex(QStringLiteral("Folder"));
  FItemImage = OnGetImageIndex(QStringLiteral("Item"));
  FStateImage = OnGetImageIndex(QStringLiteral("State"));
  FCurrentNode = nullptr;
  FEditRight = OnCheckRight(this, QStringLiteral("Edit"), QStringLiteral("编辑"));
  FUpdateRight = OnCheckRight(this, QStringLiteral("Update"), QStringLiteral("修改"));
  FDeleteRight = OnCheckRight(this, QStringLiteral("Delete"), QStringLiteral("删除"));

  plat::TreeNode* root = ui->CodeTree->addChild(nullptr, caption());
  const int rootImage = OnGetImageIndex(QStringLiteral("Inc"));
  root->setImageIndex(rootImage);
  root->setSelectedIndex(rootImage);

  // Selecting opens the grid on the top level before the tree has loaded it.
  ui->CodeTree->select(root);
  LoadChildren(root);
  if (root->hasChildren())
    ui->CodeTree->expandNode(root);

  SetToolState(tbAppend, FEditRight);
}

bool TCategoryCode::CodeTreeChanging(plat::TreeNode*)
{
  // A pending row belongs to the node it was typed under: store it before the grid moves on,
  // and stay while it is refused, so it can be corrected or cancelled there.
  return PostPending();
}

void TCategoryCode::CodeTreeChange(plat::TreeNode* Node)
{
  if (FCurrentNode)
    FCurrentNode->setStateIndex(-1);
  Node->setStateIndex(FStateImage);
  FCurrentNode = Node;

  // Every row of the grid needs its node, so the level is loaded even while it stays collapsed.
  CodeTreeExpanding(Node);
  SetToolState(tbSave, false);

  const TCategoryData* data = CategoryOf(Node);
  ADOQuery1->close();
  ADOQuery1->clearSql();
  ADOQuery1->addSql(QStringLiteral("SELECT * FROM TEN_CATEGORY"));
  ADOQuery1->addSql(QStringLiteral("WHERE Inc = ") + QString::number(OnGetInc()));
  ADOQuery1->addSql(QStringLiteral("AND Parent = :Parent"));
  ADOQuery1->setParam(QStringLiteral("Parent"), data ? data->Id : categoryrules::rootMarker());
  ADOQuery1->open();

  const bool hasRows = ADOQuery1->recordCount() > 0;
  SetToolState(tbInsert, hasRows && FEditRight);
  SetToolState(tbDelete, hasRows && FDeleteRight);
  SetItemReadOnly(hasRows);
  SetGridEditable();
  OnUpdateColors(ui->CodeGrid);
}

bool TCategoryCode::CodeTreeExpanding(plat::TreeNode* Node)
{
  if (Node->count() == 1 && Node->child(0)->text().isEmpty()) {
    ui->CodeTree->deleteNode(Node->child(0));
    LoadChildren(Node);
  }
  return true;
}

void TCategoryCode::CodeTreeExpanded(plat::TreeNode* Node)
{
  if (Node->imageIndex() == FFolderImage) {
    Node->setImageIndex(FFolderImage + 1);
    Node->setSelectedIndex(FFolderImage + 1);
  }
}

void TCategoryCode::CodeTreeCollapsed(plat::TreeNode* Node)
{
  if (Node->imageIndex() == FFolderImage + 1) {
    Node->setImageIndex(FFolderImage);
    Node->setSelectedIndex(FFolderImage);
  }
}

void TCategoryCode::SaveClick()
{
  PostPending();
}

// Stores the pending row; false when it was refused and the user has been told why. The row
// then stays as typed.
bool TCategoryCode::PostPending()
{
  if (!ADOQuery1->editing())
    return true;
  try {
    ADOQuery1->post();
  } catch (const plat::Abort&) {
  }
  return !ADOQuery1->editing();
}

void TCategoryCode::AppendClick()
{
  if (!Allowed(FEditRight, QStringLiteral("您没有添加分类的权限（编辑），请联系管理员。")) || !PostPending())
    return;
  ADOQuery1->append();
  SetToolState(tbDelete, true);
  // Typing goes where the new row is: its first cell.
  ui->CodeGrid->setFocus();
  ui->CodeGrid->setCurrentIndex(ui->CodeGrid->model()->index(ADOQuery1->recNo(), 0));
}

void TCategoryCode::InsertClick()
{
  if (!Allowed(FEditRight, QStringLiteral("您没有添加分类的权限（编辑），请联系管理员。")) || !PostPending())
    return;
  ADOQuery1->insert();
  SetToolState(tbDelete, true);
}

void TCategoryCode::ADOTable1AfterInsert(plat::DataSet& DataSet)
{
  DataSet.fieldByName(QStringLiteral("Inc")).setValue(OnGetInc());
  DataSet.fieldByName(QStringLiteral("IsClass")).setValue(0);
  SetItemReadOnly(false);
  const TCategoryData* parent = CategoryOf(ui->CodeTree->selected());
  DataSet.fieldByName(QStringLiteral("Experts")).setValue(parent ? parent->Experts : RootExperts);
  SetGridEditable();
  OnUpdateColors(ui->CodeGrid);
  ADOTable1AfterEdit(DataSet);
}

void TCategoryCode::ADOTable1AfterEdit(plat::DataSet&)
{
  SetToolState(tbSave, true);
  SetToolState(tbCancel, true);
}

void TCategoryCode::ADOTable1BeforePost(plat::DataSet& DataSet)
{
  if (DataSet.fieldByName(QStringLiteral("Name")).asString().trimmed().isEmpty())
    Refuse(MessageText(QStringLiteral("Msg.EmptyName"), QStringLiteral("分类名称不能为空，请输入名称。")));
  // A stored category keeps its code for good, so no descendant code ever needs rewriting. A
  // new row is coded at every attempt: a refused one may have been corrected since.
  if (DataSet.state() != plat::DataSetState::Insert)
    return;

  const QString item = DataSet.fieldByName(QStringLiteral("Item")).asString();
  const TCategoryData* data = CategoryOf(ui->CodeTree->selected());
  // "." ends every level of a code: inside a code it would make the category pass for a child
  // of another one.
  if (item.contains(QLatin1Char('.')))
    Refuse(MessageText(QStringLiteral("Msg.DotInCode"),
                       QStringLiteral("编码中不能含有“.”：“.”用来分隔上下级的编码。")));
  // An empty code at the top level would be "." alone, the root's own marker.
  if (item.isEmpty() && !data)
    Refuse(
        MessageText(QStringLiteral("Msg.EmptyCode"), QStringLiteral("顶层分类的编码不能为空，请输入编码。")));

  plat::Field& id = DataSet.fieldByName(QStringLiteral("Id"));
  QString code = item + QLatin1Char('.');
  plat::Field& parent = DataSet.fieldByName(QStringLiteral("Parent"));
  if (data) {
    code.prepend(data->Id);
    parent.setValue(data->Id);
  } else {
    parent.setValue(categoryrules::rootMarker());
  }
  id.setValue(code);
}

void TCategoryCode::ADOTable1AfterPost(plat::DataSet& DataSet)
{
  plat::TreeNode* selected = ui->CodeTree->selected();
  const QString id = DataSet.fieldByName(QStringLiteral("Id")).asString();
  if (categoryrules::isRootMarker(id)) {
    ADOTable1AfterCancel(DataSet);
    return;
  }
  plat::TreeNode* node = FindChildById(selected, id);
  if (!node) {
    const CategoryRow row(DataSet);
    ui->CodeTree->addChild(selected, NewCategoryNode(row, row.Parent.asString()));
    ADOTable1AfterCancel(DataSet);
    return;
  }

  TCategoryData* data = CategoryOf(node);
  node->setText(CaptionOf(data->Item, DataSet.fieldByName(QStringLiteral("Name")).asString()));
  data->IsClass = OnFieldAsBoolean(DataSet.fieldByName(QStringLiteral("IsClass")));
  data->Experts = DataSet.fieldByName(QStringLiteral("Experts")).asInteger();
  int image = FItemImage;
  if (data->IsClass)
    image = node->expanded() ? FFolderImage + 1 : FFolderImage;
  node->setImageIndex(image);
  node->setSelectedIndex(image);
  SetGridEditable();
  SetToolState(tbSave, false);
  SetToolState(tbCancel, false);
}

void TCategoryCode::CancelClick()
{
  ADOQuery1->cancel();
}

void TCategoryCode::ADOTable1AfterCancel(plat::DataSet& DataSet)
{
  SetItemReadOnly(DataSet.recordCount() > 0);
  SetGridEditable();
  OnUpdateColors(ui->CodeGrid);
  SetToolState(tbSave, false);
  SetToolState(tbCancel, false);
}

plat::PostErrorAction TCategoryCode::ADOQuery1PostError(plat::DataSet& DataSet, const plat::DatabaseError& E)
{
  // The row stays as typed, to be corrected or cancelled; the tree never saw it.
  Refuse(MessageText(QStringLiteral("Msg.NotSaved"), QStringLiteral("分类没有保存。")) + QLatin1Char('\n') +
             RefusalText(E, DataSet.fieldByName(QStringLiteral("Id")).asString()),
         E.text());
}

QString TCategoryCode::MessageText(const QString& Key, const QString& Default)
{
  return OnGetMessageText(this, this, Key, Default);
}

void TCategoryCode::Refuse(const QString& Text, const QString& Detail)
{
  plat::MessageRequest request;
  request.owner = this;
  request.text = Text;
  request.title = MessageText(QStringLiteral("Msg.Title"), QStringLiteral("信息"));
  request.icon = plat::MessageIcon::Warning;
  request.detail = Detail;
  plat::messageBox(request);
  throw plat::Abort();
}

void TCategoryCode::DeleteClick()
{
  if (ADOQuery1->state() == plat::DataSetState::Insert) {
    ADOQuery1->cancel();
    return;
  }
  if (!Allowed(FDeleteRight, QStringLiteral("您没有删除分类的权限（删除），请联系管理员。")))
    return;

  try {
    if (ADOQuery1->recNo() >= 0) {
      const QString id = ADOQuery1->fieldByName(QStringLiteral("Id")).asString();
      // A row coded with the root's marker has no node, and no category is below it.
      const bool marker = categoryrules::isRootMarker(id);
      plat::TreeNode* node = marker ? nullptr : FindChildById(ui->CodeTree->selected(), id);
      // A category with sub-categories stays; the tree already shows why.
      if (marker || (node && !node->hasChildren())) {
        ADOQuery1->deleteRecord();
        if (node)
          ui->CodeTree->deleteNode(node);
        const bool hasRows = ADOQuery1->recordCount() > 0;
        SetToolState(tbInsert, hasRows && FEditRight);
        SetToolState(tbDelete, hasRows && FDeleteRight);
      }
    }
  } catch (const std::exception&) {
    plat::MessageRequest request;
    request.text = OnGetMessageText(this, this, QStringLiteral("Msg.NoDelete"),
                                    QStringLiteral("记录已被引用，无法删除!"));
    request.title = OnGetMessageText(this, this, QStringLiteral("Msg.Title"), QStringLiteral("信息"));
    plat::messageBox(request);
  }
  SetToolState(tbSave, false);
}

bool TCategoryCode::hasPendingChanges() const
{
  if (ADOQuery1->state() == plat::DataSetState::Insert)
    return true;
  if (ADOQuery1->state() != plat::DataSetState::Edit)
    return false;
  if (ui->CodeGrid->cellEditorOpen())
    return true;
  for (int i = 0; i < ADOQuery1->fieldCount(); ++i) {
    const plat::Field& field = ADOQuery1->field(i);
    if (field.value() != field.oldValue())
      return true;
  }
  return false;
}

bool TCategoryCode::savePendingChanges()
{
  return PostPending();
}

void TCategoryCode::discardPendingChanges()
{
  ADOQuery1->cancel();
}

void TCategoryCode::FormDestroy()
{
  ui->CodeTree->forEachNode([](plat::TreeNode* Node) { Node->takeData(); });
}

void TCategoryCode::LoadChildren(plat::TreeNode* Node)
{
  const TCategoryData* data = CategoryOf(Node);
  ADOQuery2->clearSql();
  ADOQuery2->addSql(QStringLiteral("SELECT A.*, (SELECT COUNT(*) FROM TEN_CATEGORY B"));
  ADOQuery2->addSql(QStringLiteral("  WHERE B.Inc = A.Inc AND B.Parent = A.Id) AS rCount"));
  ADOQuery2->addSql(QStringLiteral("FROM TEN_CATEGORY A"));
  ADOQuery2->addSql(QStringLiteral("WHERE A.Inc = ") + QString::number(OnGetInc()));
  ADOQuery2->addSql(QStringLiteral("AND A.Parent = :Parent"));
  ADOQuery2->addSql(QStringLiteral("ORDER BY A.Id"));
  const QString parent = data ? data->Id : categoryrules::rootMarker();
  ADOQuery2->setParam(QStringLiteral("Parent"), parent);

  const plat::QueryCloser closer(*ADOQuery2);
  if (!OnOpenDataSet(ADOQuery2))
    return;
  const CategoryRow row(*ADOQuery2);
  const plat::Field& count = ADOQuery2->fieldByName(QStringLiteral("rCount"));
  // The level is built outside the tree and put in at once: one insertion for the view, however
  // many rows.
  std::vector<std::unique_ptr<plat::TreeNode>> level;
  level.reserve(static_cast<size_t>(ADOQuery2->recordCount()));
  for (ADOQuery2->first(); !ADOQuery2->eof(); ADOQuery2->next()) {
    if (categoryrules::isRootMarker(row.Id.asString()))
      continue;
    // Every row of the level has the same parent: one string serves all their records.
    std::unique_ptr<plat::TreeNode> child = NewCategoryNode(row, parent);
    // A placeholder shows the expand button until the level below is loaded.
    if (count.asInteger() != 0)
      ui->CodeTree->addChild(child.get(), QString());
    level.push_back(std::move(child));
  }
  ui->CodeTree->addChildren(Node, std::move(level));
}

std::unique_ptr<plat::TreeNode> TCategoryCode::NewCategoryNode(const CategoryRow& Row, const QString& Parent)
{
  auto data = std::make_unique<TCategoryData>();
  data->Id = Row.Id.asString();
  data->Item = Row.Item.asString();
  data->Parent = Parent;
  data->IsClass = OnFieldAsBoolean(Row.IsClass);
  data->Experts = Row.Experts.asInteger();

  std::unique_ptr<plat::TreeNode> node = ui->CodeTree->newNode(CaptionOf(data->Item, Row.Name.asString()));
  const int image = data->IsClass ? FFolderImage : FItemImage;
  node->setImageIndex(image);
  node->setSelectedIndex(image);
  node->setData(std::move(data));
  return node;
}

plat::TreeNode* TCategoryCode::FindChildById(plat::TreeNode* Parent, const QString& Id) const
{
  if (!Parent)
    return nullptr;
  for (int i = 0; i < Parent->count(); ++i) {
    const TCategoryData* data = CategoryOf(Parent->child(i));
    if (data && data->Id == Id)
      return Parent->child(i);
  }
  return nullptr;
}

void TCategoryCode::SetItemReadOnly(bool ReadOnly)
{
  ui->CodeGrid->setColumnReadOnly(ui->CodeGrid->columnByField(QStringLiteral("Item")), ReadOnly);
}

void TCategoryCode::SetToolState(TUserToolBar Command, bool Enabled)
{
  OnSetToolState(this, Command, Enabled);
}

void TCategoryCode::SetGridEditable()
{
  // Without the right the grid does not start editing, rather than refuse the row when it is left.
  const bool inserting = ADOQuery1->state() == plat::DataSetState::Insert;
  ui->CodeGrid->setReadOnly(!(inserting ? FEditRight : FUpdateRight));
}

bool TCategoryCode::Allowed(bool Right, const QString& Text)
{
  if (Right)
    return true;
  plat::MessageRequest request;
  request.owner = this;
  request.text = Text;
  request.title = MessageText(QStringLiteral("Msg.Title"), QStringLiteral("信息"));
  request.icon = plat::MessageIcon::Information;
  plat::messageBox(request);
  return false;
}
