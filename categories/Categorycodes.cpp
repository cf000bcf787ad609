#include "categories/Categorycodes.h"

#include "ui_Categorycodes.h"

#include "categories/CategoryData.h"
#include "categories/CategoryRules.h"
#include "platform/controls/DataControls.h"
#include "platform/data/DataSet.h"
#include "platform/data/QueryCloser.h"
#include "platform/data/Transaction.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/grid/DBGrid.h"
#include "platform/views/TreeView.h"

#include <QStringBuilder>

#include <functional>
#include <optional>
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

// Why the database refused a row, in the user's words: the platform's, but for what only a
// category's code and name can say.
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
  case Refusal::RecordChanged:
    return QStringLiteral("该分类已被其他用户修改或删除。");
  default:
    return plat::refusalText(E);
  }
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

  FindStranded();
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
  ADOQuery1->addSql(QStringLiteral("AND ") +
                    LevelCondition(*ADOQuery1, QString(), data ? data->Id : categoryrules::rootMarker()));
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
    // The parent's check and the new row are one unit: a delete of the parent waits for it.
    std::optional<plat::Transaction> transaction;
    if (ADOQuery1->state() == plat::DataSetState::Insert) {
      try {
        transaction.emplace(plat::Connection::forString(ADOQuery1->connectionString()));
      } catch (const plat::DatabaseError& E) {
        ADOQuery1PostError(*ADOQuery1, E);
      }
    }
    ADOQuery1->post();
    if (transaction && !ADOQuery1->editing()) {
      try {
        transaction->commit();
      } catch (const plat::DatabaseError& E) {
        // Not stored after all: its node goes, and the rollback puts the row back in insert as
        // typed, so the user can mend it and save again.
        const QString id = ADOQuery1->fieldByName(QStringLiteral("Id")).asString();
        if (plat::TreeNode* added = FindChildById(ui->CodeTree->selected(), id))
          ui->CodeTree->deleteNode(added);
        transaction.reset();
        if (ADOQuery1->state() == plat::DataSetState::Insert) {
          SetItemReadOnly(false);
          SetGridEditable();
          OnUpdateColors(ui->CodeGrid);
          ADOTable1AfterEdit(*ADOQuery1);
          SetToolState(tbDelete, true);
        } else {
          // The row could not be taken back: the grid shows the level as stored.
          CodeTreeChange(ui->CodeTree->selected());
        }
        ADOQuery1PostError(*ADOQuery1, E);
      }
    }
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
  if (data)
    LockParent(DataSet);
}

void TCategoryCode::LockParent(plat::DataSet& DataSet)
{
  const QString parent = DataSet.fieldByName(QStringLiteral("Parent")).asString();
  const plat::QueryCloser closer(*ADOQuery2);
  ADOQuery2->clearSql();
  ADOQuery2->addSql(QStringLiteral("SELECT Id FROM TEN_CATEGORY"));
  ADOQuery2->addSql(QStringLiteral("WHERE Inc = ") + QString::number(OnGetInc()) +
                    QStringLiteral(" AND Id = :Parent") +
                    plat::Connection::forString(ADOQuery2->connectionString()).dialect().lockRowsClause());
  ADOQuery2->setParam(QStringLiteral("Parent"), parent);
  try {
    ADOQuery2->open();
  } catch (const plat::DatabaseError& E) {
    ADOQuery1PostError(DataSet, E);
  }
  if (ADOQuery2->isEmpty())
    Refuse(
        MessageText(QStringLiteral("Msg.ParentGone"),
                    QStringLiteral("上级分类“%1”已被其他用户删除，新分类没有保存。请重新打开分类表后再添加。")
                        .arg(parent)));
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
    ui->CodeTree->addChild(selected, NewCategoryNode(row, id, row.Parent.asString()));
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
  if (ADOQuery1->recNo() >= 0)
    DeleteCurrent();
  SetToolState(tbSave, false);
}

void TCategoryCode::DeleteCurrent()
{
  const QString id = ADOQuery1->fieldByName(QStringLiteral("Id")).asString();
  // A row coded with the root's marker has no node, and no category is below it.
  const bool marker = categoryrules::isRootMarker(id);
  plat::TreeNode* node = marker ? nullptr : FindChildById(ui->CodeTree->selected(), id);
  // A category with sub-categories stays; the tree already shows why.
  if (!marker && (!node || node->hasChildren()))
    return;

  const QString inc = QString::number(OnGetInc());
  auto showRefusal = [this](const QString& Text, const QString& Detail) {
    plat::MessageRequest request;
    request.owner = this;
    request.text = MessageText(QStringLiteral("Msg.NotDeleted"), QStringLiteral("分类没有删除。")) +
                   QLatin1Char('\n') + Text;
    request.title = MessageText(QStringLiteral("Msg.Title"), QStringLiteral("信息"));
    request.icon = plat::MessageIcon::Warning;
    request.detail = Detail;
    plat::messageBox(request);
  };
  auto showReferenced = [this] {
    plat::MessageRequest request;
    request.text = MessageText(QStringLiteral("Msg.NoDelete"), QStringLiteral("记录已被引用，无法删除!"));
    request.title = MessageText(QStringLiteral("Msg.Title"), QStringLiteral("信息"));
    plat::messageBox(request);
  };
  // One statement on ADOQuery2; true when it gives a row.
  auto found = [this](const QStringList& Lines, const categoryrules::Condition& Params) {
    const plat::QueryCloser closer(*ADOQuery2);
    ADOQuery2->setSql(Lines);
    Params.bindTo(*ADOQuery2);
    ADOQuery2->open();
    return !ADOQuery2->isEmpty();
  };

  bool deleted = false;
  try {
    plat::Connection& connection = plat::Connection::forString(ADOQuery1->connectionString());
    // Under the write lock the checks hold until the row is gone: a child another user adds now
    // waits for this delete and then finds no parent.
    plat::Transaction transaction(connection);
    if (!marker) {
      const categoryrules::Condition self{QString(), {{QStringLiteral("Id"), id}}};
      if (!found({QStringLiteral("SELECT Id FROM TEN_CATEGORY WHERE Inc = ") + inc +
                  QStringLiteral(" AND Id = :Id") + connection.dialect().lockRowsClause()},
                 self)) {
        showRefusal(
            RefusalText(plat::DatabaseError(plat::recordChangedText(), {}, plat::DatabaseError::Cause::Other,
                                            plat::DatabaseError::Refusal::RecordChanged),
                        id),
            plat::recordChangedText());
        return;
      }
      categoryrules::Condition below =
          categoryrules::subtree(QStringLiteral("Id"), QStringLiteral("Below"), id, connection.dialect());
      below.params.emplace_back(QStringLiteral("Id"), id);
      if (found({QStringLiteral("SELECT Id FROM TEN_CATEGORY WHERE Inc = ") + inc,
                 QStringLiteral("AND (Parent = :Id OR ") + below.text + QStringLiteral(") AND Id <> :Id")},
                below)) {
        // Added meanwhile by another user: the node opens on them once its level is read again.
        ui->CodeTree->addChild(node, QString());
        showRefusal(
            MessageText(
                QStringLiteral("Msg.HasChildren"),
                QStringLiteral("其他用户已在“%1”下添加了下级分类，请先删除下级分类。").arg(node->text())),
            {});
        return;
      }
    }
    if (found({QStringLiteral("SELECT Category FROM TEN_ATTEND WHERE Inc = ") + inc +
               QStringLiteral(" AND Category = :Id")},
              categoryrules::Condition{QString(), {{QStringLiteral("Id"), id}}})) {
      showReferenced();
      return;
    }
    ADOQuery1->deleteRecord();
    deleted = true;
    transaction.commit();
  } catch (const plat::DatabaseError& E) {
    if (E.isConstraintViolation())
      showReferenced();
    else
      showRefusal(RefusalText(E, id), E.text());
    // A delete the commit refused is back in the grid.
    if (deleted)
      CodeTreeChange(ui->CodeTree->selected());
    return;
  }
  if (node)
    ui->CodeTree->deleteNode(node);
  for (auto& [parent, adopted] : FAdopted)
    adopted.removeAll(id);
  const bool hasRows = ADOQuery1->recordCount() > 0;
  SetToolState(tbInsert, hasRows && FEditRight);
  SetToolState(tbDelete, hasRows && FDeleteRight);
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
  const QString parent = data ? data->Id : categoryrules::rootMarker();
  ADOQuery2->addSql(QStringLiteral("AND ") + LevelCondition(*ADOQuery2, QStringLiteral("A."), parent));
  ADOQuery2->addSql(QStringLiteral("ORDER BY A.Id"));

  const plat::QueryCloser closer(*ADOQuery2);
  if (!OnOpenDataSet(ADOQuery2))
    return;
  const CategoryRow row(*ADOQuery2);
  const plat::Field& count = ADOQuery2->fieldByName(QStringLiteral("rCount"));
  // The level is built outside the tree and put in at once: one insertion for the view, however
  // many rows.
  std::vector<std::unique_ptr<plat::TreeNode>> level;
  level.reserve(static_cast<size_t>(ADOQuery2->recordCount()));
  // Only a level that adopts stranded rows holds rows of another parent.
  const auto adopted = FAdopted.find(parent);
  const bool adopts = adopted != FAdopted.end() && !adopted->second.isEmpty();
  for (ADOQuery2->first(); !ADOQuery2->eof(); ADOQuery2->next()) {
    QString id = row.Id.asString();
    if (categoryrules::isRootMarker(id))
      continue;
    // Every other row of the level has the same parent: one string serves all their records.
    const bool stranded = adopts && adopted->second.contains(id);
    const bool below = count.asInteger() != 0 || FAdopted.count(id) > 0;
    std::unique_ptr<plat::TreeNode> child =
        NewCategoryNode(row, std::move(id), stranded ? row.Parent.asString() : parent);
    // A placeholder shows the expand button until the level below is loaded.
    if (below)
      ui->CodeTree->addChild(child.get(), QString());
    level.push_back(std::move(child));
  }
  ui->CodeTree->addChildren(Node, std::move(level));
}

void TCategoryCode::FindStranded()
{
  FAdopted.clear();
  const QString inc = QString::number(OnGetInc());
  const plat::QueryCloser closer(*ADOQuery2);
  ADOQuery2->clearSql();
  ADOQuery2->addSql(QStringLiteral("SELECT A.Id, A.Parent FROM TEN_CATEGORY A WHERE A.Inc = ") + inc);
  ADOQuery2->addSql(QStringLiteral("AND A.Parent <> :Root AND NOT EXISTS (SELECT 1 FROM TEN_CATEGORY B"));
  ADOQuery2->addSql(QStringLiteral("  WHERE B.Inc = A.Inc AND B.Id = A.Parent)"));
  ADOQuery2->setParam(QStringLiteral("Root"), categoryrules::rootMarker());
  if (!OnOpenDataSet(ADOQuery2) || ADOQuery2->isEmpty())
    return;
  std::vector<std::pair<QString, QString>> stranded;
  for (ADOQuery2->first(); !ADOQuery2->eof(); ADOQuery2->next())
    if (!categoryrules::isRootMarker(ADOQuery2->field(0).asString()))
      stranded.emplace_back(ADOQuery2->field(0).asString(), ADOQuery2->field(1).asString());

  // Rare rows, so one look-up of its ancestors each.
  for (const auto& [id, parent] : stranded) {
    const QStringList chain = categoryrules::chainOf(parent);
    ADOQuery2->clearSql();
    ADOQuery2->addSql(QStringLiteral("SELECT Id FROM TEN_CATEGORY WHERE Inc = ") + inc);
    QStringList names;
    for (qsizetype i = 1; i < chain.size(); ++i) {
      names << QStringLiteral(":C") + QString::number(i);
      ADOQuery2->setParam(QStringLiteral("C") + QString::number(i), chain.at(i));
    }
    QString nearest = categoryrules::rootMarker();
    if (!names.isEmpty()) {
      ADOQuery2->addSql(QStringLiteral("AND Id IN (") + names.join(QStringLiteral(", ")) + QLatin1Char(')'));
      if (!OnOpenDataSet(ADOQuery2))
        return;
      for (ADOQuery2->first(); !ADOQuery2->eof(); ADOQuery2->next())
        if (ADOQuery2->field(0).asString().size() > nearest.size() && id != ADOQuery2->field(0).asString())
          nearest = ADOQuery2->field(0).asString();
      ADOQuery2->close();
    }
    FAdopted[nearest] << id;
  }
}

QString TCategoryCode::LevelCondition(plat::Query& Query, const QString& Alias, const QString& Parent) const
{
  Query.setParam(QStringLiteral("Parent"), Parent);
  const QString own = Alias + QStringLiteral("Parent = :Parent");
  const auto adopted = FAdopted.find(Parent);
  if (adopted == FAdopted.end() || adopted->second.isEmpty())
    return own;
  QStringList names;
  for (qsizetype i = 0; i < adopted->second.size(); ++i) {
    const QString name = QStringLiteral("Adopted") + QString::number(i);
    Query.setParam(name, adopted->second.at(i));
    names << QLatin1Char(':') + name;
  }
  return QLatin1Char('(') + own + QStringLiteral(" OR ") + Alias + QStringLiteral("Id IN (") +
         names.join(QStringLiteral(", ")) + QStringLiteral("))");
}

std::unique_ptr<plat::TreeNode> TCategoryCode::NewCategoryNode(const CategoryRow& Row, QString Id,
                                                               const QString& Parent)
{
  auto data = std::make_unique<TCategoryData>();
  data->Id = std::move(Id);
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
