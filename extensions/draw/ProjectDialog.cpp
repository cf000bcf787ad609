/*
 * Collects the project data, the people to be left out and the panel options for a draw. The
 * widgets hold the only copy of the input: project(), alternates() and onePerEmployer() read them
 * afresh at each call. The OK button goes through BtnOkClick(), which closes the form with mrOk
 * only if problem() finds nothing in what project() returns. Cancel closes it without any check.
 */
#include "extensions/draw/ProjectDialog.h"

#include "platform/forms/Dialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

namespace draw {

namespace {

// The non-empty lines of the box, trimmed; blank lines between entries are dropped and so never
// become a bidder or a person.
QStringList lines(const QPlainTextEdit* edit)
{
  QStringList result;
  for (const QString& line : edit->toPlainText().split(QLatin1Char('\n'))) {
    const QString text = line.trimmed();
    if (!text.isEmpty())
      result << text;
  }
  return result;
}

// "身份证号 原因": the number, then whatever follows it.
std::pair<QString, QString> personOf(const QString& line)
{
  static const QRegularExpression blank(QStringLiteral("\\s+"));
  // Splits at the first run of blanks only, so a reason may hold blanks itself: "123 a b" gives
  // "123" and "a b". The line arrives trimmed from lines(), so the number is not empty.
  const qsizetype at = line.indexOf(blank);
  // A number standing alone comes back with an empty reason, which problem() then refuses.
  if (at < 0)
    return {line, {}};
  return {line.left(at), line.mid(at).trimmed()};
}

} // namespace

ProjectDialog::ProjectDialog(QObject* owner)
    : plat::Form(owner), ProjectName(new QLineEdit(this)), ProjectNo(new QLineEdit(this)),
      Tenderer(new QLineEdit(this)), EvalTime(new QLineEdit(this)), EvalPlace(new QLineEdit(this)),
      Bidders(new QPlainTextEdit(this)), NamedPersons(new QPlainTextEdit(this)),
      Alternates(new QSpinBox(this)),
      OnePerEmployer(new QCheckBox(QStringLiteral("同一工作单位只抽一人（含备选专家）"), this))
{
  setCaption(QStringLiteral("抽取项目"));
  // Pairs each input with its object name in one table; a new input needs its line here as well as
  // its row in the form layout.
  const std::pair<QWidget*, const char*> named[] = {
      {ProjectName, "ProjectName"},   {ProjectNo, "ProjectNo"},   {Tenderer, "Tenderer"},
      {EvalTime, "EvalTime"},         {EvalPlace, "EvalPlace"},   {Bidders, "Bidders"},
      {NamedPersons, "NamedPersons"}, {Alternates, "Alternates"}, {OnePerEmployer, "OnePerEmployer"}};
  for (const auto& [widget, name] : named)
    widget->setObjectName(QLatin1String(name));
  ProjectName->setMaxLength(200);
  Bidders->setPlaceholderText(QStringLiteral("每行一家"));
  NamedPersons->setPlaceholderText(QStringLiteral("每行一人：身份证号 回避原因"));
  // The spin box itself keeps the number within 0 to 5, so problem() has no check for it.
  Alternates->setRange(0, 5);
  Alternates->setValue(2);
  OnePerEmployer->setChecked(true);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("招标项目名称:"), ProjectName);
  form->addRow(QStringLiteral("编号:"), ProjectNo);
  form->addRow(QStringLiteral("招标人:"), Tenderer);
  form->addRow(QStringLiteral("评标时间:"), EvalTime);
  form->addRow(QStringLiteral("评标地点:"), EvalPlace);
  form->addRow(QStringLiteral("投标单位:"), Bidders);
  form->addRow(QStringLiteral("回避人员:"), NamedPersons);
  form->addRow(QStringLiteral("备选专家人数:"), Alternates);
  form->addRow(QString(), OnePerEmployer);

  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName(QStringLiteral("BtnOk"));
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("BtnCancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  resize(520, 520);

  connect(ok, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { setModalResult(plat::mrCancel); });
}

// Every text is trimmed here, so a project name made of blanks counts as empty in problem().
// Bidders and persons keep the order in which they were typed.
DrawProject ProjectDialog::project() const
{
  DrawProject p;
  p.name = ProjectName->text().trimmed();
  p.number = ProjectNo->text().trimmed();
  p.tenderer = Tenderer->text().trimmed();
  p.evalTime = EvalTime->text().trimmed();
  p.evalPlace = EvalPlace->text().trimmed();
  p.bidders = lines(Bidders);
  for (const QString& line : lines(NamedPersons)) {
    const auto [ident, reason] = personOf(line);
    p.namedPersons.push_back({ident, reason});
  }
  return p;
}

int ProjectDialog::alternates() const
{
  return Alternates->value();
}

bool ProjectDialog::onePerEmployer() const
{
  return OnePerEmployer->isChecked();
}

// Returns the first problem met, the project name before the persons and those in typed order, so
// the user sees one message at a time. Tenderer, bidders, time and place may stay empty.
QString ProjectDialog::problem() const
{
  const DrawProject p = project();
  if (p.name.isEmpty())
    return QStringLiteral("请填写招标项目名称：抽取记录和报告都以它为名。");
  for (const DrawProject::Person& person : p.namedPersons) {
    // The length is tested before the reason, so the line "123" is reported for its number, not
    // for its missing reason.
    if (person.ident.size() != 15 && person.ident.size() != 18)
      return QStringLiteral("回避人员“%1”的身份证号应为 15 位或 18 位。").arg(person.ident);
    if (person.reason.isEmpty())
      return QStringLiteral("请写明回避人员 %1 的回避原因。").arg(person.ident);
  }
  return {};
}

// On a problem no modal result is set: the form stays open with everything typed still in place,
// and the user can correct it and press the button again.
void ProjectDialog::BtnOkClick()
{
  const QString why = problem();
  if (why.isEmpty()) {
    setModalResult(plat::mrOk);
    return;
  }
  plat::messageBox({this, why, QStringLiteral("抽取项目"), plat::mbOk, plat::MessageIcon::Warning, {}});
}

} // namespace draw
