#include "platform/forms/Dialogs.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTreeView>
#include <QWidget>

namespace plat {

namespace {

MessageHandler& installedMessageHandler()
{
  static MessageHandler handler;
  return handler;
}

OpenPictureDialog::Handler& installedDialogHandler()
{
  static OpenPictureDialog::Handler handler;
  return handler;
}

QMessageBox::Icon qtIcon(MessageIcon icon)
{
  switch (icon) {
  case MessageIcon::Information:
    return QMessageBox::Information;
  case MessageIcon::Warning:
    return QMessageBox::Warning;
  case MessageIcon::Error:
    return QMessageBox::Critical;
  case MessageIcon::Question:
    return QMessageBox::Question;
  case MessageIcon::None:
    break;
  }
  return QMessageBox::NoIcon;
}

struct ButtonPair {
  int ours;
  QMessageBox::StandardButton qt;
};

constexpr ButtonPair buttonPairs[] = {
    {mbOk, QMessageBox::Ok}, {mbCancel, QMessageBox::Cancel}, {mbYes, QMessageBox::Yes},
    {mbNo, QMessageBox::No}, {mbSave, QMessageBox::Save},     {mbDiscard, QMessageBox::Discard},
};

// What closing the box without a button means: the most cautious button offered.
int escapeAnswer(int buttons)
{
  for (int answer : {mbCancel, mbNo, mbOk, mbYes}) {
    if (buttons & answer)
      return answer;
  }
  return mbOk;
}

// The window manager shows the title with the program's name after it; a box narrower than
// that cuts the title to "信息 ... 专家库".
void widenForTitle(QMessageBox& box)
{
  QString shown = box.windowTitle();
  const QString program = QGuiApplication::applicationDisplayName();
  if (!program.isEmpty() && program != shown)
    shown += QStringLiteral(" \u2014 ") + program;
  // Room for the title bar's icon and buttons beside the text.
  const int width = QFontMetrics(box.font()).horizontalAdvance(shown) + 160;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// Qt's Chinese translations lack the folder's kind in the file list.
class ChineseKinds final : public QFileIconProvider {
public:
  QString type(const QFileInfo& info) const override
  {
    return info.isDir() ? QStringLiteral("文件夹") : QFileIconProvider::type(info);
  }
};

} // namespace

std::unique_ptr<QFileDialog> pictureFileDialog(QWidget* owner, const QString& filter)
{
  // Qt's own dialog, so its texts and columns are ours to set on every desktop.
  auto dialog = std::make_unique<QFileDialog>(owner, QStringLiteral("打开图片"), QString(), filter);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setViewMode(QFileDialog::Detail);
  static ChineseKinds kinds;
  dialog->setIconProvider(&kinds);
  // Size, kind and date as wide as what they show: a Chinese date is longer than Qt allows for.
  if (auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
    for (int column = 1; column < list->header()->count(); ++column)
      list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  return dialog;
}

int messageBox(const MessageRequest& request)
{
  if (installedMessageHandler())
    return installedMessageHandler()(request);

  const int buttons = request.buttons ? request.buttons : int(mbOk);
  QMessageBox::StandardButtons qtButtons;
  for (const ButtonPair& pair : buttonPairs) {
    if (buttons & pair.ours)
      qtButtons |= pair.qt;
  }
  QMessageBox box(qtIcon(request.icon), request.title, request.text, qtButtons, request.owner);
  if (!request.detail.isEmpty())
    box.setDetailedText(request.detail);
  for (const ButtonPair& pair : buttonPairs)
    if (request.defaultButton == pair.ours && (buttons & pair.ours))
      box.setDefaultButton(pair.qt);
  widenForTitle(box);
  const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const ButtonPair& pair : buttonPairs) {
    if (pair.qt == pressed)
      return pair.ours;
  }
  return escapeAnswer(buttons);
}

void setMessageHandler(MessageHandler handler)
{
  installedMessageHandler() = std::move(handler);
}

int askSaveChanges(QWidget* owner, const QString& title)
{
  MessageRequest request;
  request.owner = owner;
  request.title = title;
  request.text = QStringLiteral("“%1”有尚未保存的修改。是否保存？").arg(title);
  request.buttons = mbSave | mbDiscard | mbCancel;
  request.icon = MessageIcon::Question;
  return messageBox(request);
}

OpenPictureDialog::OpenPictureDialog(QObject* parent) : QObject(parent) {}

bool OpenPictureDialog::execute()
{
  QString chosen;
  if (installedDialogHandler()) {
    chosen = installedDialogHandler()(*this);
  } else {
    auto* owner = qobject_cast<QWidget*>(parent());
    const std::unique_ptr<QFileDialog> dialog = pictureFileDialog(owner, qtFilter());
    if (dialog->exec() == QDialog::Accepted)
      chosen = dialog->selectedFiles().value(0);
  }
  if (chosen.isEmpty())
    return false;
  fileName_ = chosen;
  return true;
}

void OpenPictureDialog::setHandler(Handler handler)
{
  installedDialogHandler() = std::move(handler);
}

QString OpenPictureDialog::qtFilter() const
{
  // Pairs of caption and patterns; a caption that already names its patterns in parentheses
  // loses them, as Qt reads the patterns from the trailing parentheses.
  static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
  const QStringList parts = filter_.split(QLatin1Char('|'));
  QStringList entries;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString caption = parts[i];
    caption.remove(trailingPatterns);
    const QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    entries << QStringLiteral("%1 (%2)").arg(caption.trimmed(), patterns.join(QLatin1Char(' ')));
  }
  return entries.join(QStringLiteral(";;"));
}

} // namespace plat
