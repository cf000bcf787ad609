/*
 * Turns names into the Latin letters people type for them. readings() first looks for a surname
 * with two readings at the start, then takes the rest character by character, with ICU giving the
 * syllable of each Han character, and joins every surname reading with that same rest.
 * searchForm() brings a typed text to the same lower case without blanks, so that the two can be
 * compared.
 */
#include "extensions/register/Pinyin.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <mutex>
#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace pinyin {

namespace {

// Surnames whose reading differs from the same character in other words, with both readings.
// The first is the reading as a surname.
struct Surname {
  const char16_t* text;
  std::vector<QStringList> readings;
};

// The first entry the name starts with wins, so a surname of two characters must stand before a
// single character that begins it.
const std::vector<Surname>& surnames()
{
  static const std::vector<Surname> table{
      {u"尉迟", {{"yu", "chi"}, {"wei", "chi"}}},
      {u"万俟", {{"mo", "qi"}, {"wan", "si"}}},
      {u"单", {{"shan"}, {"dan"}}},
      {u"曾", {{"zeng"}, {"ceng"}}},
      {u"解", {{"xie"}, {"jie"}}},
      {u"区", {{"ou"}, {"qu"}}},
      {u"仇", {{"qiu"}, {"chou"}}},
      {u"朴", {{"piao"}, {"pu"}}},
      {u"查", {{"zha"}, {"cha"}}},
      {u"盖", {{"ge"}, {"gai"}}},
      {u"覃", {{"qin"}, {"tan"}}},
      {u"乐", {{"yue"}, {"le"}}},
      {u"召", {{"shao"}, {"zhao"}}},
      {u"缪", {{"miao"}, {"mou"}}},
      {u"种", {{"chong"}, {"zhong"}}},
      {u"繁", {{"po"}, {"fan"}}},
      {u"员", {{"yun"}, {"yuan"}}},
      {u"秘", {{"bi"}, {"mi"}}},
      {u"折", {{"she"}, {"zhe"}}},
  };
  return table;
}

// One transliterator for the program, and each character's syllable once: a maintenance reads
// every name of the register.
class Syllables final {
public:
  static Syllables& instance()
  {
    static Syllables syllables;
    return syllables;
  }

  // Gives the syllable in plain lower-case letters, or an empty text when there is no
  // transliterator. The lock covers the cache and the transliterator alike, and the result is
  // returned as a copy.
  QString of(char32_t character)
  {
    const std::lock_guard lock(mutex_);
    const auto found = cache_.constFind(character);
    if (found != cache_.constEnd())
      return *found;
    QString syllable;
    if (translit_) {
      icu::UnicodeString text(static_cast<UChar32>(character));
      translit_->transliterate(text);
      std::string latin;
      text.toUTF8String(latin);
      syllable = QString::fromStdString(latin).trimmed();
    }
    cache_.insert(character, syllable);
    return syllable;
  }

private:
  Syllables()
  {
    // The steps run in order: 王 becomes "wáng", then "wang" without the tone mark, then lower
    // case. If ICU cannot build the chain, the pointer stays empty and of() answers with empty
    // syllables.
    UErrorCode status = U_ZERO_ERROR;
    translit_.reset(
        icu::Transliterator::createInstance("Han-Latin; Latin-ASCII; Lower", UTRANS_FORWARD, status));
    if (U_FAILURE(status))
      translit_.reset();
  }

  std::mutex mutex_;
  std::unique_ptr<icu::Transliterator> translit_;
  QHash<char32_t, QString> cache_;
};

// Works on whole code points, since the range from 0x20000 up takes two UTF-16 units in a QString.
bool isHan(char32_t c)
{
  return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool dropped(char32_t c)
{
  // Blanks, and the dots between the parts of a transcribed name (·, •, ．, .)
  return QChar::isSpace(c) || c == U'·' || c == U'•' || c == U'．' || c == U'.' || c == U'・';
}

// Takes one letter from each entry, whether a syllable or a whole Latin word: "shan" and "hong"
// give "sh" and "shanhong".
Reading joined(const QStringList& syllables)
{
  Reading reading;
  for (const QString& syllable : syllables) {
    reading.initials += syllable.left(1);
    reading.full += syllable;
  }
  return reading;
}

} // namespace

std::vector<Reading> readings(const QString& name)
{
  const QString trimmed = name.trimmed();
  // Starts with one empty head, so a name outside the table still gives exactly one reading.
  std::vector<QStringList> heads{{}};
  qsizetype rest = 0;
  for (const Surname& surname : surnames()) {
    const QString text = QString::fromUtf16(surname.text);
    if (trimmed.startsWith(text)) {
      heads = surname.readings;
      // Counted in UTF-16 units, as mid() below expects.
      rest = text.size();
      break;
    }
  }

  // Each Han character is one syllable; a run of other letters and digits is one word.
  QStringList tail;
  QString word;
  // Ends the current run of letters. It is called at a blank or dot, before a Han character and
  // after the loop, or the last word would be lost.
  const auto endWord = [&] {
    if (!word.isEmpty())
      tail << word.toLower();
    word.clear();
  };
  for (const char32_t c : trimmed.mid(rest).toUcs4()) {
    if (dropped(c)) {
      endWord();
    } else if (isHan(c)) {
      endWord();
      const QString syllable = Syllables::instance().of(c);
      if (!syllable.isEmpty())
        tail << syllable;
    } else {
      word += QString::fromUcs4(&c, 1);
    }
  }
  endWord();

  // 单 followed by 红 gives "shanhong" and then "danhong", in the table's order. Readings that come
  // out alike are kept once.
  std::vector<Reading> all;
  for (const QStringList& head : heads) {
    const Reading reading = joined(head + tail);
    if (std::find(all.begin(), all.end(), reading) == all.end())
      all.push_back(reading);
  }
  return all;
}

QString searchForm(const QString& text)
{
  QString form;
  for (const QChar c : text)
    if (!c.isSpace())
      form += c.toLower();
  return form;
}

} // namespace pinyin
