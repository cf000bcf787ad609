/*
 * Runs one modal question and returns its answer, or nothing when it was cancelled. ask() first
 * looks at the handler kept for the whole process and builds the dialog only when that is empty.
 * The date rows are built on request, and their pointers stay null otherwise, which the final
 * lines use to decide what to return.
 */
#include "extensions/register/StatusDialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace statusdialog {

namespace {

Handler& handler()
{
  static Handler installed;
  return installed;
}

} // namespace

void setHandler(Handler replacement)
{
  handler() = std::move(replacement);
}

std::optional<Answer> ask(const Request& request)
{
  if (handler())
    return handler()(request);

  // Lives on the stack and owns its widgets, so the answer must be read before returning.
  QDialog dialog(request.owner);
  dialog.setWindowTitle(request.title);
  auto* layout = new QFormLayout(&dialog);
  layout->addRow(new QLabel(QStringLiteral("专家：") + request.expert, &dialog));
  QDateEdit* until = nullptr;
  QCheckBox* clear = nullptr;
  if (request.withDate) {
    const QDate today = QDate::currentDate();
    // As the draw reads it: a date of today still keeps him out
    const bool unavailable = request.current.isValid() && request.current >= today;
    // A date still to come is offered again, anything else becomes a week from today. Neither lies
    // before the minimum set below, so that does not shift it.
    until = new QDateEdit(unavailable ? request.current : today.addDays(7), &dialog);
    until->setObjectName(QStringLiteral("UntilDate"));
    until->setCalendarPopup(true);
    until->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
    until->setMinimumDate(today);
    if (unavailable) {
      layout->addRow(new QLabel(QStringLiteral("目前：暂不能出席至 ") +
                                    request.current.toString(QStringLiteral("yyyy-MM-dd")),
                                &dialog));
      clear = new QCheckBox(QStringLiteral("恢复可以出席（清除日期）"), &dialog);
      clear->setObjectName(QStringLiteral("ClearDate"));
      // Ticking the box greys out the date, which is then ignored in the answer.
      QObject::connect(clear, &QCheckBox::toggled, until, &QWidget::setDisabled);
    }
    layout->addRow(QStringLiteral("暂不能出席至："), until);
    if (clear)
      layout->addRow(clear);
  }
  auto* reason = new QLineEdit(&dialog);
  reason->setObjectName(QStringLiteral("Reason"));
  reason->setMaxLength(128);
  layout->addRow(QStringLiteral("原因："), reason);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
  // textChanged does not fire for the initially empty field, so the button must start disabled.
  buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
  QObject::connect(reason, &QLineEdit::textChanged, &dialog, [buttons](const QString& text) {
    // Blanks alone do not count as a reason.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!text.trimmed().isEmpty());
  });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  const bool cleared = clear && clear->isChecked();
  // An invalid date means either not asked or cleared; the last member tells the two apart.
  return Answer{until && !cleared ? until->date() : QDate(), reason->text().trimmed(), cleared};
}

} // namespace statusdialog
