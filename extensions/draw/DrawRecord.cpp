/*
 * Gives a draw record one fixed byte form and takes its hashes. The candidate list is hashed by
 * itself; canonical() then holds only its count and that hash, next to prevHash, so contentHash()
 * covers the candidates and the link to the previous record indirectly. Both of those hashes must
 * therefore be filled in before contentHash() is called.
 */
#include "extensions/draw/DrawRecord.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>

namespace draw {

namespace {

QJsonArray texts(const QStringList& list)
{
  QJsonArray array;
  for (const QString& text : list)
    array.append(text);
  return array;
}

} // namespace

QString DrawRecord::sha256(const QByteArray& bytes)
{
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString DrawRecord::firstPrevHash()
{
  // As long as a real hash: SHA-256 has 32 bytes, which are 64 hex digits.
  return QString(64, QLatin1Char('0'));
}

QByteArray DrawRecord::candidateBytes(const std::vector<Candidate>& candidates)
{
  // JSON arrays: one unambiguous form whatever the names hold.
  QJsonArray rows;
  for (const Candidate& c : candidates)
    rows.append(QJsonArray{c.ident, c.name, c.organise, c.callOn});
  return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

std::vector<DrawRecord::Candidate> DrawRecord::candidatesFrom(const QByteArray& bytes)
{
  std::vector<Candidate> result;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  // Unreadable bytes give a null document, whose array is empty, so the loop does not run. A row
  // with fewer than four values gives empty strings for the rest.
  for (const QJsonValue& row : doc.array()) {
    const QJsonArray a = row.toArray();
    result.push_back({a.at(0).toString(), a.at(1).toString(), a.at(2).toString(), a.at(3).toString()});
  }
  return result;
}

QByteArray DrawRecord::canonical() const
{
  // Values are told apart by position alone, without keys. Adding, moving or reformatting one
  // changes the hash computed for records that are already sealed.
  QJsonArray head{inc,
                  seq,
                  time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                  osUser,
                  dbUser,
                  project.name,
                  project.number,
                  project.tenderer,
                  project.evalTime,
                  project.evalPlace,
                  category,
                  categoryName,
                  panelSize,
                  alternates,
                  onePerEmployer,
                  static_cast<int>(candidates.size()),
                  candidatesHash,
                  prevHash};
  QJsonArray picked;
  // A direct entry writes null for the index, since 0 is a real draw: the first of 12 listed gives
  // 0 and 12.
  for (const Pick& p : picks)
    picked.append(QJsonArray{static_cast<int>(p.role), p.ident, p.name, p.organise, p.callOn,
                             p.index ? QJsonValue(*p.index) : QJsonValue(), p.candidates, p.reason, p.seat});
  QJsonArray absent;
  for (const Absence& a : absences)
    absent.append(QJsonArray{a.ident, a.reason, a.replacement});
  QJsonArray excluded;
  for (const Exclusion& e : exclusions)
    excluded.append(QJsonArray{static_cast<int>(e.rule), e.ident, e.name, e.organise, e.reason});
  const QJsonArray all{head, texts(project.bidders), picked, absent, excluded};
  return QJsonDocument(all).toJson(QJsonDocument::Compact);
}

QString DrawRecord::contentHash() const
{
  return sha256(canonical());
}

std::vector<const DrawRecord::Pick*> DrawRecord::panel() const
{
  std::vector<const Pick*> seated;
  // The pointers lead into picks and hold only while the record lives and picks is unchanged. The
  // role is not looked at, so an alternate who took a seat is included.
  for (const Pick& p : picks) {
    if (p.seat > 0)
      seated.push_back(&p);
  }
  std::sort(seated.begin(), seated.end(), [](const Pick* a, const Pick* b) { return a->seat < b->seat; });
  return seated;
}

} // namespace draw
