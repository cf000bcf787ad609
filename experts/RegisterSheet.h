#pragma once

#include <QString>

class QBoxLayout;
class QWidget;
class TUserForm;

namespace plat {
class DataSet;
}

// What the registration sheet lets an extension reach: the expert it shows, the room it leaves
// for more controls, the rights it holds. The sheet outlives what it hands this to.
class RegisterSheet {
public:
  // Controls an extension adds to the sheet, told what they have to follow.
  class Extras {
  public:
    virtual ~Extras() = default;
    virtual void shown() = 0;        // another expert, a fresh record, or the rights now known
    virtual void photoChanged() = 0; // a photo chosen, or an edit undone
  };

  virtual TUserForm& form() = 0;
  virtual plat::DataSet& expert() = 0;
  // Where more controls go: below the specialty lists, and over the photo, which they may hide.
  struct Places {
    QBoxLayout* side;
    QWidget* photoPanel;
    QWidget* photo;
  };
  virtual Places places() = 0;
  virtual bool isEditor() const = 0; // the plain sheet is a viewer
  virtual bool mayUpdate() const = 0;
  virtual bool listsChanged() const = 0; // the user's lists, not yet saved
  virtual bool load(const QString& ident) = 0;

protected:
  ~RegisterSheet() = default;
};
