/*
 * Appends draw records to a numbered, hash-linked chain in the database, and lists, reads and
 * checks them. write() completes a record with server time, number, previous hash and its own
 * hash, then stores the head row and its child rows in one transaction. readAll() rebuilds records
 * from the five tables and serves both read() and check(), which recomputes each hash from what
 * was read. Both directions must therefore treat every hashed field alike, or untouched records
 * would fail the check. All queries are limited to the Inc given at construction.
 */
#include "extensions/draw/DrawStore.h"

#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/Transaction.h"

#include <QRegularExpression>
#include <QVariant>

#include <algorithm>
#include <map>
#include <memory>
#include <pwd.h>
#include <unistd.h>
#include <utility>

namespace draw {

namespace {

// The class word of the tenant-wide lock every writer of the chain takes.
constexpr int chainLock = 0x44524157;

using Params = std::vector<std::pair<QString, QVariant>>;

// Runs one statement on a fresh query, so no parameter is left over from an earlier one. The names
// in params must match the placeholders in the SQL.
void exec(const QString& connectionString, const QStringList& lines, const Params& params)
{
  plat::Query q;
  q.setConnectionString(connectionString);
  q.setSql(lines);
  for (const auto& [name, value] : params)
    q.setParam(name, value);
  q.execSql();
}

// Goes by the effective user of the process, and falls back to the environment only when that user
// has no passwd entry.
QString osUserName()
{
  if (const passwd* pw = getpwuid(geteuid()))
    return QString::fromLocal8Bit(pw->pw_name);
  return qEnvironmentVariable("USER");
}

// Stores a missing value as NULL instead of empty text.
QVariant textOrNull(const QString& text)
{
  return text.isEmpty() ? QVariant() : QVariant(text);
}

// The server's time arrives as text in this form, so a record's time is in whole seconds.
const QString stamp = QStringLiteral("yyyy-MM-dd hh:mm:ss");

} // namespace

DrawStore::DrawStore(QString connectionString, int inc)
    : connectionString_(std::move(connectionString)), inc_(inc)
{
}

// Whatever the caller set for Inc, number, time, database user and hashes is replaced; the
// operating system user is kept if given. The caller's record changes only after the commit, so a
// write that throws leaves it as it was.
void DrawStore::write(DrawRecord& record) const
{
  plat::Connection& connection = plat::Connection::forString(connectionString_);
  const plat::Dialect& dialect = connection.dialect();
  DrawRecord sealed = record;
  sealed.inc = inc_;
  if (sealed.osUser.isEmpty())
    sealed.osUser = osUserName();

  // Opened before the lock is taken and the last record read, so that these and all inserts belong
  // to one transaction.
  plat::Transaction transaction(connection);
  plat::Query q;
  q.setConnectionString(connectionString_);
  // Has to come before the last record is read. Otherwise two writers could both see number 41 as
  // the last and both prepare 42 with the same previous hash. The lock is keyed by Inc, so writers
  // for different values do not wait for each other. A dialect without such a lock returns an
  // empty query; there the primary key still refuses the second 42.
  if (const QString lock = dialect.transactionLockQuery(); !lock.isEmpty()) {
    q.setSql({lock});
    q.setParam(QStringLiteral("Class"), chainLock);
    q.setParam(QStringLiteral("Key"), inc_);
    q.open();
    q.close();
  }
  // Time and database user come from the server, so a wrong clock on the workstation does not
  // enter the record.
  q.setSql({dialect.serverTimeQuery()});
  q.open();
  sealed.time = QDateTime::fromString(q.fieldByName(QStringLiteral("Now")).asString(), stamp);
  sealed.dbUser = q.fieldByName(QStringLiteral("DbUser")).asString();
  q.close();

  q.setSql({QStringLiteral("SELECT Seq, Hash FROM TEN_DRAW WHERE Inc = :Inc ORDER BY Seq DESC LIMIT 1")});
  q.setParam(QStringLiteral("Inc"), inc_);
  q.open();
  // An empty table starts the chain at 1 with the fixed first hash; after record 41 the new one is
  // 42 and carries the hash of 41. check() expects exactly this start and this step.
  sealed.seq = q.isEmpty() ? 1 : q.fieldByName(QStringLiteral("Seq")).asInteger() + 1;
  sealed.prevHash =
      q.isEmpty() ? DrawRecord::firstPrevHash() : q.fieldByName(QStringLiteral("Hash")).asString();
  q.close();

  // The hash is taken over the uncompressed bytes, the same ones that readAll() hashes after
  // unpacking the blob.
  const QByteArray candidates = DrawRecord::candidateBytes(sealed.candidates);
  sealed.candidatesHash = DrawRecord::sha256(candidates);
  // Comes after number, time, users and previous hash are set. Whatever contentHash() takes in
  // must have its final value by this line, because check() computes it again from the stored
  // fields.
  sealed.hash = sealed.contentHash();

  const QVariant inc(inc_);
  const QVariant seq(sealed.seq);
  // The head row goes in first: the foreign keys of the child tables refer to it.
  exec(
      connectionString_,
      {QStringLiteral(
           "INSERT INTO TEN_DRAW (Inc, Seq, DrawTime, OsUser, DbUser, Project, ProjectNo, Tenderer,"),
       QStringLiteral(" EvalTime, EvalPlace, Category, CategoryName, PanelSize, Alternates, OnePerEmployer,"),
       QStringLiteral(" CandidateCount, Candidates, CandidatesHash, PrevHash, Hash)"),
       QStringLiteral("VALUES (:Inc, :Seq, :DrawTime, :OsUser, :DbUser, :Project, :ProjectNo, :Tenderer,"),
       QStringLiteral(" :EvalTime, :EvalPlace, :Category, :CategoryName, :PanelSize, :Alternates,"),
       QStringLiteral(" :OnePerEmployer, :CandidateCount, :Candidates, :CandidatesHash, :PrevHash, :Hash)")},
      {{QStringLiteral("Inc"), inc},
       {QStringLiteral("Seq"), seq},
       {QStringLiteral("DrawTime"), sealed.time},
       {QStringLiteral("OsUser"), sealed.osUser},
       {QStringLiteral("DbUser"), sealed.dbUser},
       {QStringLiteral("Project"), sealed.project.name},
       {QStringLiteral("ProjectNo"), sealed.project.number},
       {QStringLiteral("Tenderer"), sealed.project.tenderer},
       {QStringLiteral("EvalTime"), sealed.project.evalTime},
       {QStringLiteral("EvalPlace"), sealed.project.evalPlace},
       {QStringLiteral("Category"), sealed.category},
       {QStringLiteral("CategoryName"), sealed.categoryName},
       {QStringLiteral("PanelSize"), sealed.panelSize},
       {QStringLiteral("Alternates"), sealed.alternates},
       {QStringLiteral("OnePerEmployer"), sealed.onePerEmployer ? 1 : 0},
       {QStringLiteral("CandidateCount"), static_cast<int>(sealed.candidates.size())},
       {QStringLiteral("Candidates"), qCompress(candidates)},
       {QStringLiteral("CandidatesHash"), sealed.candidatesHash},
       {QStringLiteral("PrevHash"), sealed.prevHash},
       {QStringLiteral("Hash"), sealed.hash}});

  // Positions run from 1 and restart for each child table. readAll() sorts by them, which restores
  // the lists in the order they have here.
  int pos = 0;
  for (const QString& bidder : sealed.project.bidders)
    exec(connectionString_,
         {QStringLiteral(
             "INSERT INTO TEN_DRAW_BIDDER (Inc, Seq, Pos, Name) VALUES (:Inc, :Seq, :Pos, :Name)")},
         {{QStringLiteral("Inc"), inc},
          {QStringLiteral("Seq"), seq},
          {QStringLiteral("Pos"), ++pos},
          {QStringLiteral("Name"), bidder}});
  // A pick without an index is stored as NULL, since 0 is a valid index, that of the first
  // candidate.
  pos = 0;
  for (const DrawRecord::Pick& p : sealed.picks)
    exec(connectionString_,
         {QStringLiteral("INSERT INTO TEN_DRAW_PICK (Inc, Seq, Pos, Role, Ident, Name, Organise, CallOn,"),
          QStringLiteral(" DrawIndex, Candidates, Reason, Seat)"),
          QStringLiteral("VALUES (:Inc, :Seq, :Pos, :Role, :Ident, :Name, :Organise, :CallOn, :DrawIndex,"),
          QStringLiteral(" :Candidates, :Reason, :Seat)")},
         {{QStringLiteral("Inc"), inc},
          {QStringLiteral("Seq"), seq},
          {QStringLiteral("Pos"), ++pos},
          {QStringLiteral("Role"), static_cast<int>(p.role)},
          {QStringLiteral("Ident"), p.ident},
          {QStringLiteral("Name"), p.name},
          {QStringLiteral("Organise"), p.organise},
          {QStringLiteral("CallOn"), p.callOn},
          {QStringLiteral("DrawIndex"), p.index ? QVariant(*p.index) : QVariant()},
          {QStringLiteral("Candidates"), p.candidates},
          {QStringLiteral("Reason"), p.reason},
          {QStringLiteral("Seat"), p.seat}});
  pos = 0;
  for (const DrawRecord::Absence& a : sealed.absences)
    exec(connectionString_,
         {QStringLiteral("INSERT INTO TEN_DRAW_ABSENT (Inc, Seq, Pos, Ident, Reason, Replacement)"),
          QStringLiteral("VALUES (:Inc, :Seq, :Pos, :Ident, :Reason, :Replacement)")},
         {{QStringLiteral("Inc"), inc},
          {QStringLiteral("Seq"), seq},
          {QStringLiteral("Pos"), ++pos},
          {QStringLiteral("Ident"), a.ident},
          {QStringLiteral("Reason"), a.reason},
          {QStringLiteral("Replacement"), textOrNull(a.replacement)}});
  pos = 0;
  for (const DrawRecord::Exclusion& e : sealed.exclusions)
    exec(connectionString_,
         {QStringLiteral(
              "INSERT INTO TEN_DRAW_EXCLUDE (Inc, Seq, Pos, RuleKind, Ident, Name, Organise, Reason)"),
          QStringLiteral("VALUES (:Inc, :Seq, :Pos, :RuleKind, :Ident, :Name, :Organise, :Reason)")},
         {{QStringLiteral("Inc"), inc},
          {QStringLiteral("Seq"), seq},
          {QStringLiteral("Pos"), ++pos},
          {QStringLiteral("RuleKind"), static_cast<int>(e.rule)},
          {QStringLiteral("Ident"), e.ident},
          {QStringLiteral("Name"), e.name},
          {QStringLiteral("Organise"), e.organise},
          {QStringLiteral("Reason"), e.reason}});

  // Reached only when every insert has gone through, so a record is not committed without its
  // child rows.
  transaction.commit();
  record = std::move(sealed);
}

// Newest first. The text may occur in the project's name or its number, with case observed; empty
// text and missing dates do not restrict the list.
std::vector<DrawStore::Summary> DrawStore::list(const QString& projectText, std::optional<QDate> from,
                                                std::optional<QDate> to) const
{
  plat::Query q;
  q.setConnectionString(connectionString_);
  q.setSql(
      {QStringLiteral("SELECT Seq, DrawTime, Project, ProjectNo, OsUser, DbUser, CategoryName, PanelSize"),
       QStringLiteral("FROM TEN_DRAW WHERE Inc = :Inc ORDER BY Seq DESC")});
  q.setParam(QStringLiteral("Inc"), inc_);
  q.open();
  std::vector<Summary> result;
  for (q.first(); !q.eof(); q.next()) {
    const QDateTime time = q.fieldByName(QStringLiteral("DrawTime")).asDateTime();
    const QString project = q.fieldByName(QStringLiteral("Project")).asString();
    const QString number = q.fieldByName(QStringLiteral("ProjectNo")).asString();
    // Filtered here: a register holds few draws, and a literal match needs no escaping.
    if (!projectText.isEmpty() && !project.contains(projectText) && !number.contains(projectText))
      continue;
    // Compares dates without the time of day, so both end days count in full: a draw at 23:30 on
    // the last day is still listed.
    if ((from && time.date() < *from) || (to && time.date() > *to))
      continue;
    // Filled by position, so the order here has to follow the order of the fields in Summary.
    result.push_back({q.fieldByName(QStringLiteral("Seq")).asInteger(), time, project,
                      q.fieldByName(QStringLiteral("OsUser")).asString(),
                      q.fieldByName(QStringLiteral("DbUser")).asString(),
                      q.fieldByName(QStringLiteral("CategoryName")).asString(),
                      q.fieldByName(QStringLiteral("PanelSize")).asInteger()});
  }
  return result;
}

// Returns nothing when the number does not exist. It does not verify the chain; that is left to
// check().
std::optional<DrawRecord> DrawStore::read(int seq) const
{
  std::vector<DrawRecord> records = readAll(seq);
  if (records.empty())
    return std::nullopt;
  return std::move(records.front());
}

// Reads one record, or all of them in ascending number when seq is empty. The head rows come first
// and create the records; each child table is then read once and its rows are handed out by
// number, which avoids a set of queries per record.
std::vector<DrawRecord> DrawStore::readAll(std::optional<int> seq) const
{
  const QString where =
      seq ? QStringLiteral("WHERE Inc = :Inc AND Seq = :Seq") : QStringLiteral("WHERE Inc = :Inc");
  auto query = [&](const QString& select, const QString& table) {
    auto q = std::make_unique<plat::Query>();
    q->setConnectionString(connectionString_);
    q->setSql({select, QStringLiteral("FROM ") + table, where, QStringLiteral("ORDER BY Seq, Pos")});
    q->setParam(QStringLiteral("Inc"), inc_);
    // Bound only when the WHERE clause above contains the placeholder.
    if (seq)
      q->setParam(QStringLiteral("Seq"), *seq);
    return q;
  };

  std::vector<DrawRecord> records;
  // Holds positions in the vector and not pointers, because push_back may move the records while
  // they are being collected.
  std::map<int, size_t> bySeq;
  {
    auto q = std::make_unique<plat::Query>();
    q->setConnectionString(connectionString_);
    q->setSql({QStringLiteral("SELECT * FROM TEN_DRAW"), where, QStringLiteral("ORDER BY Seq")});
    q->setParam(QStringLiteral("Inc"), inc_);
    if (seq)
      q->setParam(QStringLiteral("Seq"), *seq);
    q->open();
    for (q->first(); !q->eof(); q->next()) {
      auto f = [&](const char* name) -> plat::Field& { return q->fieldByName(QLatin1String(name)); };
      DrawRecord r;
      r.inc = f("Inc").asInteger();
      r.seq = f("Seq").asInteger();
      r.time = f("DrawTime").asDateTime();
      r.osUser = f("OsUser").asString();
      r.dbUser = f("DbUser").asString();
      r.project.name = f("Project").asString();
      r.project.number = f("ProjectNo").asString();
      r.project.tenderer = f("Tenderer").asString();
      r.project.evalTime = f("EvalTime").asString();
      r.project.evalPlace = f("EvalPlace").asString();
      r.category = f("Category").asString();
      r.categoryName = f("CategoryName").asString();
      r.panelSize = f("PanelSize").asInteger();
      r.alternates = f("Alternates").asInteger();
      r.onePerEmployer = f("OnePerEmployer").asInteger() != 0;
      const QByteArray bytes = qUncompress(f("Candidates").asBytes());
      r.candidates = DrawRecord::candidatesFrom(bytes);
      // What the blob holds now, set beside what was sealed: the check compares the two.
      const QString held = DrawRecord::sha256(bytes);
      r.candidatesHash = f("CandidatesHash").asString();
      // On a mismatch of hash or count the field gets a marked value in place of the stored one.
      // The mark matters when only the count is off: the two hashes are then equal, and without it
      // the difference would go unseen.
      if (held != r.candidatesHash ||
          static_cast<int>(r.candidates.size()) != f("CandidateCount").asInteger())
        r.candidatesHash = QStringLiteral("!") + held;
      r.prevHash = f("PrevHash").asString();
      r.hash = f("Hash").asString();
      bySeq[r.seq] = records.size();
      records.push_back(std::move(r));
    }
  }
  // Runs add for each row of a child table, in order of Seq and Pos, with the record the row
  // belongs to.
  auto each = [&](const QString& table, auto add) {
    auto q = query(QStringLiteral("SELECT *"), table);
    q->open();
    for (q->first(); !q->eof(); q->next()) {
      const auto found = bySeq.find(q->fieldByName(QStringLiteral("Seq")).asInteger());
      // A row without a head row in the result is skipped; a record committed between the two
      // queries can leave such rows.
      if (found != bySeq.end())
        add(records[found->second], *q);
    }
  };
  each(QStringLiteral("TEN_DRAW_BIDDER"), [](DrawRecord& r, plat::Query& q) {
    r.project.bidders << q.fieldByName(QStringLiteral("Name")).asString();
  });
  each(QStringLiteral("TEN_DRAW_PICK"), [](DrawRecord& r, plat::Query& q) {
    auto f = [&](const char* name) -> plat::Field& { return q.fieldByName(QLatin1String(name)); };
    DrawRecord::Pick p;
    p.role = static_cast<DrawRecord::Pick::Role>(f("Role").asInteger());
    p.ident = f("Ident").asString();
    p.name = f("Name").asString();
    p.organise = f("Organise").asString();
    p.callOn = f("CallOn").asString();
    // Leaves the index unset for NULL, the counterpart of what write() stores for a pick chosen
    // directly.
    if (!f("DrawIndex").isNull())
      p.index = f("DrawIndex").asInteger();
    p.candidates = f("Candidates").asInteger();
    p.reason = f("Reason").asString();
    p.seat = f("Seat").asInteger();
    r.picks.push_back(std::move(p));
  });
  each(QStringLiteral("TEN_DRAW_ABSENT"), [](DrawRecord& r, plat::Query& q) {
    r.absences.push_back({q.fieldByName(QStringLiteral("Ident")).asString(),
                          q.fieldByName(QStringLiteral("Reason")).asString(),
                          q.fieldByName(QStringLiteral("Replacement")).asString()});
  });
  each(QStringLiteral("TEN_DRAW_EXCLUDE"), [](DrawRecord& r, plat::Query& q) {
    DrawRecord::Exclusion e;
    e.rule = static_cast<DrawRecord::Exclusion::Rule>(q.fieldByName(QStringLiteral("RuleKind")).asInteger());
    e.ident = q.fieldByName(QStringLiteral("Ident")).asString();
    e.name = q.fieldByName(QStringLiteral("Name")).asString();
    e.organise = q.fieldByName(QStringLiteral("Organise")).asString();
    e.reason = q.fieldByName(QStringLiteral("Reason")).asString();
    r.exclusions.push_back(std::move(e));
  });
  return records;
}

// Walks the whole chain from number 1 and stops at the first record that does not fit. The chain
// alone cannot show that records were cut off its end, or that it was rebuilt with matching hashes
// throughout; the number and hash known from a signed report serve to detect both up to that
// record.
DrawStore::ChainResult DrawStore::check(std::optional<Known> known) const
{
  const std::vector<DrawRecord> records = readAll(std::nullopt);
  ChainResult result;
  QString prev = DrawRecord::firstPrevHash();
  int expected = 1;
  // Keeps the count of records that passed before the failure and returns a copy of the result for
  // the caller to pass on.
  auto fail = [&](int seq, const QString& text) {
    result.ok = false;
    result.firstBad = seq;
    result.text = text;
    return result;
  };
  for (const DrawRecord& r : records) {
    // With numbers 1, 2 and 4 stored, the loop meets 4 while expecting 3: firstBad is 4, the text
    // names 3 as missing, and checked stays at 2.
    if (r.seq != expected)
      return fail(r.seq, QStringLiteral("第 %1 号记录之前缺少第 %2 号记录。").arg(r.seq).arg(expected));
    // Comes before the content check, so a broken link is reported as such even if the record's
    // own hash is right.
    if (r.prevHash != prev)
      return fail(r.seq, QStringLiteral("第 %1 号记录与前一条记录接不上。").arg(r.seq));
    if (r.contentHash() != r.hash)
      return fail(r.seq, QStringLiteral("第 %1 号记录的内容与其校验值不符。").arg(r.seq));
    // The stored hash can be carried forward because it was just found equal to the computed one.
    prev = r.hash;
    ++expected;
    ++result.checked;
  }
  if (known) {
    const auto at = std::find_if(records.begin(), records.end(),
                                 [&](const DrawRecord& r) { return r.seq == known->seq; });
    // If the report shows number 7 and the table ends at 5, the loop above finds nothing amiss;
    // only this lookup reveals the loss.
    if (at == records.end())
      return fail(known->seq, QStringLiteral("第 %1 号记录不存在：报告之后的记录缺失。").arg(known->seq));
    QString given = known->hash;
    given.remove(QRegularExpression(QStringLiteral("\\s"))); // as the report groups it
    // Spaces were removed and case is ignored, so the hash may be typed in the way it is printed.
    if (at->hash.compare(given, Qt::CaseInsensitive) != 0)
      return fail(known->seq, QStringLiteral("第 %1 号记录的校验值与报告上的不同。").arg(known->seq));
  }
  // An empty table also gets here when no known record was given, with a count of 0.
  result.text = QStringLiteral("共 %1 条记录，校验无误。").arg(result.checked);
  return result;
}

} // namespace draw
