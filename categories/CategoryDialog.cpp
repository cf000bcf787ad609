/*
 * Gives a derived dialog what it needs to offer categories: the owner's tenant number, database
 * dialect and connection, a filled combo box, and a lower limit on the window size.
 * TakeOwnerServices has to run before FillCategoryBox, which relies on the tenant text, connection
 * string and open callback stored there.
 */
#include "categories/CategoryDialog.h"

#include "host/Userforms.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/QueryCloser.h"
#include "platform/views/ListView.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QWindow>

#include <stdexcept>

namespace {

// The smallest the window may get, its frame included.
constexpr QSize MinimumWindowSize(360, 240);

} // namespace

TCategoryDialog::TCategoryDialog(QObject* AOwner) : plat::Form(AOwner), ADOQuery(new plat::Query(this))
{
  ADOQuery->setObjectName(QStringLiteral("ADOQuery"));
}

TCategoryDialog::~TCategoryDialog() = default;

void TCategoryDialog::SetUpDialog(QPushButton* BtnOk, QPushButton* BtnCancel)
{
  // Changing the flags hides a window that is already visible, so call this before showing the
  // dialog.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  BtnOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  BtnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
}

TUserForm& TCategoryDialog::TakeOwnerServices(const char* Refusal)
{
  // The cast also gives null for a missing owner, so that case throws too.
  auto* owner = qobject_cast<TUserForm*>(this->owner());
  if (!owner)
    throw std::invalid_argument(Refusal);

  FIncText = QString::number(owner->OnGetInc());
  FDialect = plat::Dialect::ofKindName(owner->OnGetDatabaseKind());
  owner->OnUpdateColors(this);
  FOnOpenDataSet = owner->OnOpenDataSet;
  ADOQuery->setConnectionString(owner->OnGetConnectionString());
  return *owner;
}

void TCategoryDialog::FillCategoryBox(QComboBox* Box, bool ClassesOnly)
{
  // Adding the first entry to an empty box selects it, which would otherwise signal a change
  // before the list is complete.
  const QSignalBlocker blocker(Box);
  Box->addItem(QStringLiteral("全部"));
  ADOQuery->clearSql();
  ADOQuery->addSql(QStringLiteral("SELECT Id, Name FROM TEN_CATEGORY"));
  ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + FIncText);
  if (ClassesOnly)
    ADOQuery->addSql(QStringLiteral("AND IsClass <> 0"));
  ADOQuery->addSql(QStringLiteral("ORDER BY Id"));
  const plat::QueryCloser closer(*ADOQuery);
  // When the dataset does not open, the box is left with "全部" alone. That entry carries no Id,
  // which tells it apart from a category.
  if (FOnOpenDataSet(ADOQuery)) {
    const plat::Field& id = ADOQuery->fieldByName(QStringLiteral("Id"));
    const plat::Field& name = ADOQuery->fieldByName(QStringLiteral("Name"));
    for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next())
      Box->addItem(id.asString() + QLatin1Char(' ') + name.asString(), id.asString());
  }
  Box->setCurrentIndex(0);
}

void TCategoryDialog::ArrangeIconColumns(plat::ListView* List)
{
  // The list's tag holds the column count of the last layout, so resizing within the same count
  // costs nothing. If a column were 200 wide, widths 604 to 803 would all give 3.
  const int columns = (List->width() - 4) / plat::ListView::SmallIconColumnWidth;
  if (columns == List->tag())
    return;
  List->setTag(columns);
  List->relayout();
}

void TCategoryDialog::showEvent(QShowEvent* event)
{
  plat::Form::showEvent(event);
  KeepMinimumWindowSize();
}

void TCategoryDialog::moveEvent(QMoveEvent* event)
{
  plat::Form::moveEvent(event);
  // A window manager may put its frame around the window only after it has been shown.
  KeepMinimumWindowSize();
}

void TCategoryDialog::KeepMinimumWindowSize()
{
  // There is no native window, and so no frame to measure, until the dialog is first created on
  // screen. Qt's minimum size excludes the frame: margins of 8 left, right and below and 30 above
  // turn 360 x 240 into 344 x 202.
  if (const QWindow* window = windowHandle())
    setMinimumSize(MinimumWindowSize.shrunkBy(window->frameMargins()));
}
