/*
 * Builds a status panel beside the sheet and a delete button over the photo, then keeps both in
 * step with the expert dataset. Nothing about the expert is cached here: shown() rereads the
 * dataset for the text and the buttons, and photoChanged() rereads it for the photo button alone.
 * A status click goes through the hooks and ends in a reload or a fresh shown(). Removing the
 * photo only edits the dataset and leaves the saving to the user.
 */
#include "extensions/register/SheetExtras.h"

#include "host/Userforms.h"
#include "platform/data/DataSet.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"

#include <QBoxLayout>
#include <QDate>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

SheetExtras::SheetExtras(RegisterSheet& sheet, RegisterHooks& hooks) : sheet_(sheet), hooks_(hooks)
{
  // The panel and its widgets belong to their Qt parents, so the members are plain pointers that
  // are not deleted here.
  const RegisterSheet::Places places = sheet_.places();
  auto* panel = new QWidget(places.side->parentWidget());
  panel->setObjectName(QStringLiteral("PanelStatus"));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  statusLine_ = new QLabel(panel);
  statusLine_->setObjectName(QStringLiteral("StatusLine"));
  statusLine_->setWordWrap(true);
  layout->addWidget(statusLine_);
  auto* buttons = new QHBoxLayout;
  suspend_ = new QPushButton(QStringLiteral("暂停抽取"), panel);
  suspend_->setObjectName(QStringLiteral("BtnSuspend"));
  unavailable_ = new QPushButton(QStringLiteral("暂不能出席至…"), panel);
  unavailable_->setObjectName(QStringLiteral("BtnUnavailable"));
  buttons->addWidget(suspend_);
  buttons->addWidget(unavailable_);
  layout->addLayout(buttons);
  places.side->addWidget(panel);
  // Both stay hidden until shown() has asked the sheet whether it is an editor.
  suspend_->setVisible(false);
  unavailable_->setVisible(false);
  // Suspend or resume is chosen at the click from the dataset, not from the caption.
  connect(suspend_, &QPushButton::clicked, this, plat::boundary([this] {
            statusClick(suspended() ? RegisterHooks::Status::Resume : RegisterHooks::Status::Suspend);
          }));
  connect(unavailable_, &QPushButton::clicked, this,
          plat::boundary([this] { statusClick(RegisterHooks::Status::Unavailable); }));

  // Laid over the bottom 20 pixels of the panel: with a height of 160 the button starts at 140.
  QWidget& photo = *places.photoPanel;
  removePhoto_ = new QToolButton(&photo);
  removePhoto_->setObjectName(QStringLiteral("BtnRemovePhoto"));
  removePhoto_->setText(QStringLiteral("删除照片"));
  removePhoto_->setGeometry(0, photo.height() - 20, photo.width(), 20);
  removePhoto_->hide();
  connect(removePhoto_, &QToolButton::clicked, this, plat::boundary([this] { removePhotoClick(); }));
}

// A new record is excluded because a status change needs the Ident of a saved one.
bool SheetExtras::stored() const
{
  const plat::DataSet& expert = sheet_.expert();
  return expert.active() && !expert.isEmpty() && expert.state() != plat::DataSetState::Insert;
}

// stored() comes first, so Disabled is read only when there is a record.
bool SheetExtras::suspended() const
{
  return stored() && sheet_.expert().fieldByName(QStringLiteral("Disabled")).asInteger() != 0;
}

void SheetExtras::shown()
{
  photoChanged();
  plat::DataSet& expert = sheet_.expert();
  QString text;
  if (stored()) {
    QStringList state;
    if (suspended())
      state << QStringLiteral("已暂停抽取");
    // An empty date is invalid and adds nothing. Today still counts: a date of the 10th is shown
    // through the 10th and gone on the 11th.
    const QDate until = expert.fieldByName(QStringLiteral("CanAttend")).asDateTime().date();
    if (until.isValid() && until >= QDate::currentDate())
      state << QStringLiteral("暂不能出席至 ") + until.toString(QStringLiteral("yyyy-MM-dd"));
    // Both states can hold at once and are then joined; the expert is drawable only when neither
    // does.
    text = state.isEmpty() ? QStringLiteral("可抽取") : state.join(QStringLiteral("，"));
    const QString last =
        hooks_.lastChange(sheet_.form(), expert.fieldByName(QStringLiteral("Ident")).asString());
    if (!last.isEmpty())
      text += QStringLiteral("\n最近变更：") + last;
  }
  statusLine_->setText(text);
  // Suspension and availability are the Update right's; others see the commands disabled
  suspend_->setVisible(sheet_.isEditor());
  unavailable_->setVisible(sheet_.isEditor());
  suspend_->setText(suspended() ? QStringLiteral("恢复抽取") : QStringLiteral("暂停抽取"));
  suspend_->setEnabled(stored() && sheet_.mayUpdate());
  unavailable_->setEnabled(stored() && sheet_.mayUpdate());
}

void SheetExtras::photoChanged()
{
  const plat::DataSet& expert = sheet_.expert();
  const bool changeable = expert.active() && !expert.readOnly() &&
                          (expert.state() == plat::DataSetState::Insert || expert.recNo() >= 0);
  // The && keeps Photo from being read while the dataset is closed.
  removePhoto_->setVisible(changeable && !expert.fieldByName(QStringLiteral("Photo")).isNull());
  removePhoto_->raise();
}

void SheetExtras::statusClick(RegisterHooks::Status status)
{
  if (!sheet_.mayUpdate() || !stored())
    return;
  TUserForm& form = sheet_.form();
  // Pending edits must be settled first, since a successful change normally ends in a reload of
  // the sheet.
  if (sheet_.expert().editing()) {
    plat::messageBox({&form,
                      QStringLiteral("请先保存或取消对登记表的修改。"),
                      form.caption(),
                      plat::mbOk,
                      plat::MessageIcon::Warning,
                      {}});
    return;
  }
  // Read before the change, because load() needs it afterwards.
  const QString ident = sheet_.expert().fieldByName(QStringLiteral("Ident")).asString();
  if (!hooks_.changeStatus(form, &form, ident, status))
    return;
  // The lists as the user left them stay: then only the status is shown anew
  if (sheet_.listsChanged())
    shown();
  else
    sheet_.load(ident);
}

void SheetExtras::removePhotoClick()
{
  plat::DataSet& expert = sheet_.expert();
  if (!expert.active() || expert.readOnly() || expert.fieldByName(QStringLiteral("Photo")).isNull())
    return;
  TUserForm& form = sheet_.form();
  plat::MessageRequest request;
  request.owner = &form;
  request.title = form.caption();
  request.text = QStringLiteral("删除该专家的照片吗？保存后生效。");
  request.buttons = plat::mbYes | plat::mbNo;
  request.icon = plat::MessageIcon::Question;
  if (plat::messageBox(request) != plat::mbYes)
    return;
  // A record already being edited or inserted keeps its state.
  if (!expert.editing())
    expert.edit();
  // Picture and extension go together, so no extension is left behind without a picture.
  expert.fieldByName(QStringLiteral("Photo")).clear();
  expert.fieldByName(QStringLiteral("PictureExt")).clear();
  sheet_.places().photo->hide();
  // Photo is null now, so this hides the delete button.
  photoChanged();
}
