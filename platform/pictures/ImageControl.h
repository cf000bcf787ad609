#pragma once

#include "platform/Export.h"

#include <QImage>
#include <QLabel>

#include <functional>

namespace plat {

// A picture drawn centred and scaled to fit, keeping its proportions.
class PLAT_API ImageControl final : public QLabel {
  Q_OBJECT
public:
  explicit ImageControl(QWidget* parent = nullptr);

  void setPicture(const QImage& picture);
  QImage picture() const { return picture_; }
  // Decoded through PictureRegistry at displaySize(); throws PictureError.
  void loadFromFile(const QString& fileName);
  // The size in device pixels that a picture is drawn at, at most: larger ones need not be decoded.
  QSize displaySize() const;

  std::function<void()> OnDblClick;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  QImage picture_;
};

// A panel whose double-click is an event, for the caption behind a hidden picture.
class PLAT_API Panel final : public QLabel {
  Q_OBJECT
public:
  explicit Panel(QWidget* parent = nullptr);
  std::function<void()> OnDblClick;

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

} // namespace plat
