#pragma once

#include "extensions/draw/DrawProject.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace draw {

// One accepted draw as it is sealed: everything needed to show afterwards who drew whom, from
// which candidates, and that nobody changed it.
struct DrawRecord {
  struct Candidate {
    QString ident;
    QString name;
    QString organise;
    QString callOn;
  };
  struct Pick {
    enum class Role { Member = 0, Alternate = 1 };
    Role role = Role::Member;
    QString ident;
    QString name;
    QString organise;
    QString callOn;
    std::optional<int> index; // the index drawn; none for a direct entry
    int candidates = 0;       // how many were listed at this pick
    QString reason;           // why a direct entry was made
    int seat = 0;             // place on the accepted panel, from 1; 0 when not on it
  };
  struct Absence {
    QString ident;
    QString reason;
    QString replacement; // the alternate who came instead; empty when none did
  };
  struct Exclusion {
    // Confirmed and Cleared: the names only contained one another, and the user chose.
    // Unregistered: named by the user, but no expert of the register has that identity number.
    // Suspended and Unavailable: of the level drawn, but not drawn while Disabled is set or
    // before his CanAttend date.
    enum class Rule {
      Named = 0,
      Employer = 1,
      Confirmed = 2,
      Cleared = 3,
      Unregistered = 4,
      Suspended = 5,
      Unavailable = 6
    };
    Rule rule = Rule::Named;
    QString ident;
    QString name;
    QString organise;
    QString reason;
    bool leftOut() const { return rule != Rule::Cleared; }
  };

  int inc = 0;
  int seq = 0;    // per tenant, from 1
  QDateTime time; // the database server's, to the second
  QString osUser; // the operating system's user
  QString dbUser; // the database's; empty where the database has none
  DrawProject project;
  QString category; // the level drawn at
  QString categoryName;
  int panelSize = 0;
  int alternates = 0;
  bool onePerEmployer = true;
  std::vector<Candidate> candidates; // in the order listed
  QString candidatesHash;            // SHA-256 of candidateBytes, in hex
  std::vector<Pick> picks;           // in the order made
  std::vector<Absence> absences;
  std::vector<Exclusion> exclusions;
  QString prevHash; // the previous record's hash; zeros for the first
  QString hash;

  static QString firstPrevHash();
  static QString sha256(const QByteArray& bytes); // in hex
  // The candidate list in the one form that is hashed and stored (compressed).
  static QByteArray candidateBytes(const std::vector<Candidate>& candidates);
  static std::vector<Candidate> candidatesFrom(const QByteArray& bytes); // empty when unreadable
  // Every field but the hash, in one fixed form: what the hash is taken over.
  QByteArray canonical() const;
  QString contentHash() const; // SHA-256 of canonical, in hex
  // The members seated on the accepted panel, by seat.
  std::vector<const Pick*> panel() const;
};

} // namespace draw
