#include "extensions/register/StatusDialog.h"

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

  QDialog dialog(request.owner);
  dialog.setWindowTitle(request.title);
  auto* layout = new QFormLayout(&dialog);
  layout->addRow(new QLabel(QStringLiteral("专家：") + request.expert, &dialog));
  QDateEdit* until = nullptr;
  if (request.withDate) {
    until = new QDateEdit(QDate::currentDate().addDays(7), &dialog);
    until->setCalendarPopup(true);
    until->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
    until->setMinimumDate(QDate::currentDate());
    layout->addRow(QStringLiteral("暂不能出席至："), until);
  }
  auto* reason = new QLineEdit(&dialog);
  reason->setMaxLength(128);
  layout->addRow(QStringLiteral("原因："), reason);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
  buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
  QObject::connect(reason, &QLineEdit::textChanged, &dialog, [buttons](const QString& text) {
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!text.trimmed().isEmpty());
  });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  return Answer{until ? until->date() : QDate(), reason->text().trimmed()};
}

} // namespace statusdialog
