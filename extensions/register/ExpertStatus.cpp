/*
 * Changes whether an expert may be drawn and keeps a history of those changes. The current state
 * lives in TEN_EXPERT, the history in EXT_EXPERT_STATUS; apply() writes both in one transaction.
 * The reading functions go the other way: lastChange() shows the newest record of either kind,
 * while reasonOf() decides from the current state and uses the history only to add the reason. The
 * kinds "Disabled" and "CanAttend" are stored as text and tie writer and readers together, so a
 * new kind has to be added to both.
 */
#include "extensions/register/ExpertStatus.h"

#include "host/Userforms.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/Dialect.h"
#include "platform/data/Transaction.h"

#include <QDateTime>
#include <QDir>

#include <stdexcept>

namespace expertstatus {

namespace {

// Sets the width of the Reason column and the cut made in apply(), so a long reason is shortened
// rather than refused by the database.
constexpr int kReasonLength = 128;

// The form in which dates are stored in OldValue and NewValue. An invalid date becomes an empty
// text, which describe() reads as no date set.
QString dateText(const QDate& date)
{
  return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// Words a record from its kind and new value alone. Any kind other than "Disabled" is read as
// CanAttend, where an empty value means the date was cleared.
QString describe(const QString& kind, const QString& value)
{
  if (kind == QLatin1String("Disabled"))
    return value == QLatin1String("1") ? QStringLiteral("暂停抽取") : QStringLiteral("恢复抽取");
  return value.isEmpty() ? QStringLiteral("恢复可以出席") : QStringLiteral("暂不能出席至 ") + value;
}

// The last record of one kind, or of any kind when kind is empty.
struct Record {
  QDateTime changed;
  QString user, kind, oldValue, newValue, reason;
};

// Finds the newest record for the form's tenant, or nothing when there is none. The table must
// exist, since it is not checked here.
std::optional<Record> lastRecord(TUserForm& form, const QString& ident, const QString& kind)
{
  plat::Query query(&form);
  query.setObjectName(QStringLiteral("StatusRecord"));
  query.setConnectionString(form.OnGetConnectionString());
  query.addSql(
      QStringLiteral("SELECT Changed, UserName, Kind, OldValue, NewValue, Reason FROM EXT_EXPERT_STATUS"));
  query.addSql(QStringLiteral("WHERE Inc = ") + QString::number(form.OnGetInc()) +
               QStringLiteral(" AND Ident = :Ident") +
               (kind.isEmpty() ? QString() : QStringLiteral(" AND Kind = :Kind")));
  // Changed holds whole seconds, so two records can share it; the higher Seq is then the later
  // one.
  query.addSql(QStringLiteral("ORDER BY Changed DESC, Seq DESC"));
  query.setParam(QStringLiteral("Ident"), ident);
  // The parameter is set under the same condition that put :Kind into the statement.
  if (!kind.isEmpty())
    query.setParam(QStringLiteral("Kind"), kind);
  query.open();
  if (query.isEmpty())
    return std::nullopt;
  query.first();
  return Record{query.fieldByName(QStringLiteral("Changed")).asDateTime(),
                query.fieldByName(QStringLiteral("UserName")).asString(),
                query.fieldByName(QStringLiteral("Kind")).asString(),
                query.fieldByName(QStringLiteral("OldValue")).asString(),
                query.fieldByName(QStringLiteral("NewValue")).asString(),
                query.fieldByName(QStringLiteral("Reason")).asString()};
}

} // namespace

QStringList tableLines(const ext::ColumnTypes& t)
{
  // Seq orders two changes made within the same second.
  return {
      QStringLiteral("CREATE TABLE EXT_EXPERT_STATUS"),
      QStringLiteral("(Inc ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",Ident ") + t.S + QStringLiteral("(18) NOT NULL"),
      QStringLiteral(",Seq ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",Changed ") + t.D + QStringLiteral(" NOT NULL"),
      QStringLiteral(",UserName ") + t.S + QStringLiteral("(64)") + t.N,
      QStringLiteral(",Kind ") + t.S + QStringLiteral("(16) NOT NULL"),
      QStringLiteral(",OldValue ") + t.S + QStringLiteral("(32)") + t.N,
      QStringLiteral(",NewValue ") + t.S + QStringLiteral("(32)") + t.N,
      QStringLiteral(",Reason ") + t.S + QStringLiteral("(%1)").arg(kReasonLength) + t.N,
      QStringLiteral(",CONSTRAINT PK_EXT_EXPERT_STATUS PRIMARY KEY (Inc, Ident, Seq))"),
  };
}

// Takes the first of the environment variables that is not empty, and falls back to the name of
// the home directory. Both are cut to 64 characters, the width of the UserName column.
QString userName()
{
  for (const char* variable : {"USER", "LOGNAME", "USERNAME"}) {
    const QString name = qEnvironmentVariable(variable);
    if (!name.isEmpty())
      return name.left(64);
  }
  return QDir::home().dirName().left(64);
}

void apply(TUserForm& form, const QString& ident, const Change& change)
{
  const QString connectionString = form.OnGetConnectionString();
  plat::Connection& connection = plat::Connection::forString(connectionString);
  const QString inc = QString::number(form.OnGetInc());
  plat::Query query(&form);
  query.setObjectName(QStringLiteral("StatusChange"));
  query.setConnectionString(connectionString);

  // Opened before the first read, so that the old value, the update and the record belong to one
  // transaction. Any exception below leaves before the commit.
  plat::Transaction transaction(connection);
  // The row is held until the record is in: two users changing him one after the other are
  // recorded in the order they wrote.
  query.setSql({QStringLiteral("SELECT Disabled, CanAttend FROM TEN_EXPERT"),
                QStringLiteral("WHERE Inc = ") + inc + QStringLiteral(" AND Ident = :Ident") +
                    connection.dialect().lockRowsClause()});
  query.setParam(QStringLiteral("Ident"), ident);
  query.open();
  if (query.isEmpty())
    throw std::runtime_error(QStringLiteral("专家 %1 已被其他用户删除，未修改。").arg(ident).toStdString());
  query.first();
  // The old values come from the locked row and not from what a window showed earlier, so the
  // record tells what was really replaced.
  const bool wasDisabled = query.fieldByName(QStringLiteral("Disabled")).asInteger() != 0;
  const QDate couldAttend = query.fieldByName(QStringLiteral("CanAttend")).asDateTime().date();
  // The same query object runs the following statements, so the result is closed before its SQL is
  // replaced.
  query.close();

  QString kind, oldValue, newValue;
  // One call changes one column and writes one record; the other column is left alone. Suspending
  // an expert, for example, records "0" to "1" under Disabled and keeps his CanAttend date.
  if (change.disabledChange) {
    kind = QStringLiteral("Disabled");
    oldValue = wasDisabled ? QStringLiteral("1") : QStringLiteral("0");
    newValue = change.disabled ? QStringLiteral("1") : QStringLiteral("0");
    query.setSql({QStringLiteral("UPDATE TEN_EXPERT SET Disabled = :Value"),
                  QStringLiteral("WHERE Inc = ") + inc + QStringLiteral(" AND Ident = :Ident")});
    query.setParam(QStringLiteral("Value"), change.disabled ? 1 : 0);
  } else {
    kind = QStringLiteral("CanAttend");
    oldValue = dateText(couldAttend);
    newValue = change.canAttend ? dateText(*change.canAttend) : QString();
    query.setSql({QStringLiteral("UPDATE TEN_EXPERT SET CanAttend = :Value"),
                  QStringLiteral("WHERE Inc = ") + inc + QStringLiteral(" AND Ident = :Ident")});
    // Stored as the start of the day. Without a date a null is bound, which clears the column.
    query.setParam(QStringLiteral("Value"),
                   change.canAttend ? QVariant(change.canAttend->startOfDay()) : QVariant());
  }
  query.setParam(QStringLiteral("Ident"), ident);
  query.execSql();

  // Seq is counted for each expert within a tenant: after records 1 to 4 the next is 5. MAX gives
  // one row even when the expert has no record yet. Numbering under the lock on his row matters
  // because Seq is part of the primary key, and two changes with the same number would collide.
  query.setSql({QStringLiteral("SELECT MAX(Seq) AS Last FROM EXT_EXPERT_STATUS"),
                QStringLiteral("WHERE Inc = ") + inc + QStringLiteral(" AND Ident = :Ident")});
  query.setParam(QStringLiteral("Ident"), ident);
  query.open();
  const int seq = query.fieldByName(QStringLiteral("Last")).asInteger() + 1;
  query.close();

  query.setSql(
      {QStringLiteral("INSERT INTO EXT_EXPERT_STATUS"),
       QStringLiteral("(Inc, Ident, Seq, Changed, UserName, Kind, OldValue, NewValue, Reason)"),
       QStringLiteral("VALUES (") + inc +
           QStringLiteral(", :Ident, :Seq, :Changed, :UserName, :Kind, :OldValue, :NewValue, :Reason)")});
  query.setParam(QStringLiteral("Ident"), ident);
  query.setParam(QStringLiteral("Seq"), seq);
  // Whole seconds: every database keeps them the same way
  QDateTime now = QDateTime::currentDateTime();
  now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
  // One value is bound for the moment of the change, already cut to the second, so 10:15:30.700 is
  // stored as 10:15:30.
  query.setParam(QStringLiteral("Changed"), now);
  query.setParam(QStringLiteral("UserName"), userName());
  query.setParam(QStringLiteral("Kind"), kind);
  query.setParam(QStringLiteral("OldValue"), oldValue);
  query.setParam(QStringLiteral("NewValue"), newValue);
  // Blanks are trimmed before the cut, so leading ones do not use up the room for the reason.
  query.setParam(QStringLiteral("Reason"), change.reason.trimmed().left(kReasonLength));
  query.execSql();
  transaction.commit();
}

// Reads as time, user and what was done, with the reason after a colon when one was given. Passing
// no kind lets suspensions and dates compete, and the newer one is shown. Callers check first that
// the table exists.
QString lastChange(TUserForm& form, const QString& ident)
{
  const std::optional<Record> record = lastRecord(form, ident, {});
  if (!record)
    return {};
  QString line = record->changed.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QLatin1Char(' ') +
                 record->user + QLatin1Char(' ') + describe(record->kind, record->newValue);
  if (!record->reason.isEmpty())
    line += QStringLiteral("：") + record->reason;
  return line;
}

QString reasonOf(TUserForm& form, const QString& ident, const QDate& day)
{
  plat::Query query(&form);
  query.setObjectName(QStringLiteral("StatusReason"));
  query.setConnectionString(form.OnGetConnectionString());
  query.setSql({QStringLiteral("SELECT Disabled, CanAttend FROM TEN_EXPERT"),
                QStringLiteral("WHERE Inc = ") + QString::number(form.OnGetInc()) +
                    QStringLiteral(" AND Ident = :Ident")});
  query.setParam(QStringLiteral("Ident"), ident);
  query.open();
  // An expert who is not in the register gives the same empty answer as one who may be drawn.
  if (query.isEmpty())
    return {};
  query.first();
  const bool disabled = query.fieldByName(QStringLiteral("Disabled")).asInteger() != 0;
  const QDate canAttend = query.fieldByName(QStringLiteral("CanAttend")).asDateTime().date();
  query.close();

  // The state itself needs only TEN_EXPERT, so a missing history table costs the reason and not
  // the answer.
  const bool tableThere = form.OnTableExists(QLatin1String(kTable));
  const auto withReason = [&](const QString& text, const QString& kind) {
    // Asks for the last record of the matching kind: a later change of the date must not lend its
    // reason to a suspension.
    const std::optional<Record> record = tableThere ? lastRecord(form, ident, kind) : std::nullopt;
    return record && !record->reason.isEmpty() ? text + QStringLiteral("：") + record->reason : text;
  };
  // A suspension comes first, so an expert who is both suspended and unavailable is reported as
  // suspended.
  if (disabled)
    return withReason(QStringLiteral("暂停抽取"), QStringLiteral("Disabled"));
  // As the draw reads it: free only once the date lies before the day
  if (canAttend.isValid() && canAttend >= day)
    return withReason(QStringLiteral("暂不能出席至 ") + dateText(canAttend), QStringLiteral("CanAttend"));
  return {};
}

} // namespace expertstatus
