/*
 * Asks for one line of text and hands it back trimmed. ask() creates the form, runs it modally and
 * reads the line edit afterwards, while the constructor ties the OK button to the text being more
 * than blanks.
 */
#include "extensions/draw/ReasonDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace draw {

ReasonDialog::ReasonDialog(QObject* owner, const QString& title, const QString& prompt)
    : plat::Form(owner), Reason(new QLineEdit(this)), BtnOk(new QPushButton(QStringLiteral("确定"), this))
{
  setCaption(title);
  Reason->setObjectName(QStringLiteral("Reason"));
  Reason->setMaxLength(200);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  // textChanged fires only on a change, so the empty start has to be set by hand.
  BtnOk->setEnabled(false);
  BtnOk->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("BtnCancel"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnOk);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(prompt, this));
  layout->addWidget(Reason);
  layout->addLayout(buttons);
  resize(360, 120);

  connect(Reason, &QLineEdit::textChanged, this,
          [this](const QString& text) { BtnOk->setEnabled(!text.trimmed().isEmpty()); });
  connect(BtnOk, &QPushButton::clicked, this, [this] { setModalResult(plat::mrOk); });
  connect(cancel, &QPushButton::clicked, this, [this] { setModalResult(plat::mrCancel); });
}

std::optional<QString> ReasonDialog::ask(QObject* owner, const QString& title, const QString& prompt)
{
  // The pointer keeps the form alive past showModal(), because the text is still read from its
  // line edit below.
  const std::unique_ptr<ReasonDialog> dialog(plat::create<ReasonDialog>(owner, title, prompt));
  // Any result but mrOk counts as calling off, so a caller that gets a value has a reason that is
  // not empty.
  if (dialog->showModal() != plat::mrOk || dialog->Reason->text().trimmed().isEmpty())
    return std::nullopt;
  return dialog->Reason->text().trimmed();
}

} // namespace draw
