/*
 * Finds and mends UTF-16 text that cannot be stored faithfully. unfit judges a single unit by its
 * neighbours, isTypedText and typedText apply it to whole strings, and the two mendTyped functions
 * apply it in place to a line edit or to the newly added range of a document.
 */
#include "platform/controls/TypedText.h"

#include <QLineEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace plat {

namespace {

// Whether the unit at i cannot stay: a NUL, or a surrogate without its other half.
bool unfit(const QString& text, qsizetype i)
{
  const QChar c = text.at(i);
  if (c.isNull())
    return true;
  if (c.isHighSurrogate())
    return i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate();
  if (c.isLowSurrogate())
    return i == 0 || !text.at(i - 1).isHighSurrogate();
  return false;
}

} // namespace

bool isTypedText(const QString& text)
{
  for (qsizetype i = 0; i < text.size(); ++i)
    if (unfit(text, i))
      return false;
  return true;
}

QString typedText(const QString& text)
{
  if (isTypedText(text))
    return text;
  QString mended;
  mended.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!unfit(text, i))
      mended += text.at(i);
    else if (!text.at(i).isNull())
      mended += QChar(QChar::ReplacementCharacter);
  }
  return mended;
}

void mendTyped(QLineEdit& edit)
{
  const QString text = edit.text();
  if (isTypedText(text))
    return;
  // The mended length of the text left of the cursor is its new place: after a letter, a NUL and a
  // letter it moves from 3 to 2.
  const qsizetype cursor = typedText(text.left(edit.cursorPosition())).size();
  edit.setText(typedText(text));
  edit.setCursorPosition(static_cast<int>(cursor));
}

void mendTyped(QTextDocument& document, int position, int added)
{
  if (added <= 0)
    return;
  QTextCursor range(&document);
  // characterCount includes the closing paragraph mark, which a cursor cannot move past, so the
  // range stops before it.
  const int end = std::min(position + added, document.characterCount() - 1);
  if (end <= position)
    return;
  range.setPosition(position);
  range.setPosition(end, QTextCursor::KeepAnchor);
  const QString text = range.selectedText();
  if (isTypedText(text))
    return;
  // From the right, so the places of the units still to mend stay where they were.
  for (qsizetype i = text.size() - 1; i >= 0; --i) {
    if (!unfit(text, i))
      continue;
    QTextCursor unit(&document);
    // The selected text has one unit for each document position, so index i maps straight onto
    // position + i.
    unit.setPosition(position + static_cast<int>(i));
    unit.setPosition(position + static_cast<int>(i) + 1, QTextCursor::KeepAnchor);
    unit.insertText(text.at(i).isNull() ? QString() : QString(QChar(QChar::ReplacementCharacter)));
  }
}

} // namespace plat
