#pragma once

#include "experts/Tenexperts.h"

#include <QPointer>

class TExpertOpen;

// The window in which experts are registered, edited, audited and erased: the registration
// sheet under the user's rights, with its open dialog and "添加专业".
class TExpertEdit final : public TTenExpert {
  Q_OBJECT
public:
  explicit TExpertEdit(QObject* AOwner);
  ~TExpertEdit() override;

  void OpenClick() override;

  // The dialog this editor opens experts with; it lives as long as the editor.
  TExpertOpen* OpenDialog() const;

  bool hasPendingChanges() const override;
  bool savePendingChanges() override;
  void discardPendingChanges() override;

private:
  void FormCreate();
  void FormDestroy();
  void AddCategoryClick();
  bool isEditor() const override { return true; }

  QPointer<TExpertOpen> FExpertOpen;
};
