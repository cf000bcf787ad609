/*
 * Copies the statement text once from left to right, passing quoted parts and comments through
 * whole and writing a number in place of each :name. Names are collected in order of first use, so
 * a name's index plus one is its number. A quote or block comment left open runs to the end of the
 * text.
 */
#include "platform/data/sql/Placeholders.h"

namespace plat {

NumberedText numbered(const QString& text, char marker)
{
  NumberedText result;
  QString out;
  out.reserve(text.size());
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = text.at(i);
    // Quoted texts and names, and comments, go through untouched.
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      // A doubled quote needs no case of its own: 'it''s' is copied as 'it' and then 's', side by
      // side.
      const qsizetype end = text.indexOf(c, i + 1);
      const qsizetype stop = end < 0 ? size : end + 1;
      out += QStringView(text).sliced(i, stop - i);
      i = stop - 1;
      continue;
    }
    if (c == QLatin1Char('-') && i + 1 < size && text.at(i + 1) == QLatin1Char('-')) {
      const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
      const qsizetype stop = end < 0 ? size : end;
      out += QStringView(text).sliced(i, stop - i);
      i = stop - 1;
      continue;
    }
    if (c == QLatin1Char('/') && i + 1 < size && text.at(i + 1) == QLatin1Char('*')) {
      const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
      const qsizetype stop = end < 0 ? size : end + 2;
      out += QStringView(text).sliced(i, stop - i);
      i = stop - 1;
      continue;
    }
    if (c != QLatin1Char(':')) {
      out += c;
      continue;
    }
    // Both colons are taken together; otherwise the second one in "a::text" would make "text" a
    // parameter.
    if (i + 1 < size && text.at(i + 1) == QLatin1Char(':')) {
      out += QLatin1String("::");
      ++i;
      continue;
    }
    qsizetype end = i + 1;
    while (end < size && (text.at(end).isLetterOrNumber() || text.at(end) == QLatin1Char('_')))
      ++end;
    if (end == i + 1) {
      out += c;
      continue;
    }
    const QString name = text.mid(i + 1, end - i - 1);
    size_t number = 0;
    // With '$' as marker, ":id, :Name, :ID" becomes "$1, $2, $1" and the names are id and Name.
    while (number < result.names.size() && result.names[number].compare(name, Qt::CaseInsensitive) != 0)
      ++number;
    if (number == result.names.size())
      result.names.push_back(name);
    out += QLatin1Char(marker) + QString::number(number + 1);
    i = end - 1;
  }
  result.text = out.toUtf8();
  return result;
}

} // namespace plat
