/*
 * Runs the desk::hostservices functions against real databases and checks the person icon in the
 * host's image list. The fixture creates the module's tables in the database of the current
 * backend and inserts one expert, Inc 1, which the blob and statement tests then read, edit or
 * delete. Files pass through a temporary folder of the test's own, and the outcome is judged from
 * the disk or from a freshly opened table. The type name and icon tests need no database and run
 * once.
 */
#include "desk/session/HostServices.h"

#include "desk/session/HostImages.h"
#include "platform/data/DataSet.h"
#include "platform/forms/ImageList.h"
#include "tests/desk/DeskFixtures.h"
#include "tests/support/Databases.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStyle>
#include <QTemporaryDir>

namespace {

// Gives 768 bytes, the values 0 to 255 three times over. Zero bytes and bytes above 127 are among
// them, so a path that treats the blob as text or stops at a zero would change the result.
QByteArray everyByte()
{
  QByteArray bytes;
  for (int round = 0; round < 3; ++round)
    for (int value = 0; value < 256; ++value)
      bytes.append(static_cast<char>(value));
  return bytes;
}

// A failed ASSERT_TRUE returns from this helper only, and the calling test goes on. The file is
// flushed and closed when the QFile leaves scope, so callers can read it at once.
void writeFile(const QString& name, const QByteArray& bytes)
{
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A file that cannot be opened gives an empty array, the same as an empty file. Comparisons
// therefore need expected content that is not empty.
QByteArray readFile(const QString& name)
{
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct TypeCase {
  const char* kind;
  int code;
  const char* name;
};

} // namespace

TEST(HostTypeNames, each_field_type_code_has_the_type_of_its_database)
{
  // Codes 3 and 4 share INTEGER in both databases. Code 15 is the one whose name differs: BLOB in
  // SQLite, BYTEA in PostgreSQL.
  const TypeCase cases[] = {
      {"SQLITE", 1, "VARCHAR"},     {"SQLITE", 3, "INTEGER"},      {"SQLITE", 4, "INTEGER"},
      {"SQLITE", 5, "SMALLINT"},    {"SQLITE", 11, "TIMESTAMP"},   {"SQLITE", 15, "BLOB"},
      {"SQLITE", 16, "TEXT"},       {"POSTGRESQL", 1, "VARCHAR"},  {"POSTGRESQL", 3, "INTEGER"},
      {"POSTGRESQL", 4, "INTEGER"}, {"POSTGRESQL", 5, "SMALLINT"}, {"POSTGRESQL", 11, "TIMESTAMP"},
      {"POSTGRESQL", 15, "BYTEA"},  {"POSTGRESQL", 16, "TEXT"},
  };
  for (const TypeCase& c : cases)
    EXPECT_EQ(desk::hostservices::typeName(QLatin1String(c.kind), c.code), QLatin1String(c.name))
        << c.kind << " code " << c.code;
}

class HostServicesTest : public DatabaseTest {
protected:
  void SetUp() override
  {
    DatabaseTest::SetUp();
    // A skip raised in the base SetUp returns from that function only, so without this check the
    // lines below would still use the database.
    if (IsSkipped())
      return;
    createModuleTables(db());
    // Photo and Sex are left out on purpose of the column list: later tests need Photo to be null
    // and Sex to read as false.
    db().exec(QStringLiteral(
        "INSERT INTO TEN_EXPERT (Inc, Ident, Name) VALUES (1, '110101195001010011', '王建国')"));
    ASSERT_TRUE(folder.isValid());
  }

  // The expert's row, open for writing.
  std::unique_ptr<plat::Table> expert()
  {
    // Each call opens a table of its own, so a second call shows what the database holds and not
    // what an earlier table has in its buffer.
    auto table = std::make_unique<plat::Table>();
    table->setConnectionString(db().connectionString());
    table->setTableName(QStringLiteral("TEN_EXPERT"));
    table->setFilter({{QStringLiteral("Inc"), 1}});
    table->setFiltered(true);
    table->open();
    return table;
  }

  // Removed with all its contents when the fixture is destroyed, and new for each test, because
  // gtest builds a fixture per test.
  QTemporaryDir folder;
};

TEST_P(HostServicesTest, a_blob_goes_from_file_to_field_to_file_unchanged_in_a_new_private_folder)
{
  const QString source = folder.filePath(QStringLiteral("photo.bin"));
  writeFile(source, everyByte());
  {
    // The block ends this table's life before the next one opens, so the bytes compared below come
    // from the stored row.
    auto table = expert();
    desk::hostservices::loadBlobFromFile(table.get(), QStringLiteral("Photo"), source);
    EXPECT_TRUE(table->editing()) << "assigning the blob puts the dataset into edit";
    table->post();
  }
  auto table = expert();
  // Neither Temp nor Temp/new exists yet, so the save has to create both levels.
  const QString target = folder.filePath(QStringLiteral("Temp/new/ExpertPhoto.jpg"));
  // The field is asked for as "photo" here and as "Photo" elsewhere; both spellings must find it.
  ASSERT_TRUE(desk::hostservices::saveBlobToFile(table.get(), QStringLiteral("photo"), target));
  EXPECT_EQ(readFile(target), everyByte());
  // Keeps only the group and other bits and expects none of them set, on both created levels and
  // not just the innermost. The owner's bits are not compared.
  for (const QString& dir :
       {folder.filePath(QStringLiteral("Temp")), folder.filePath(QStringLiteral("Temp/new"))})
    EXPECT_EQ(QFileInfo(dir).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions())
        << dir.toStdString() << " is open to others";

  // Saving again replaces the file whole.
  ASSERT_TRUE(desk::hostservices::saveBlobToFile(table.get(), QStringLiteral("Photo"), target));
  // A save that appended would give 1536 bytes instead of 768.
  EXPECT_EQ(readFile(target).size(), everyByte().size());
}

TEST_P(HostServicesTest, nothing_to_write_or_nowhere_to_write_gives_false_and_no_file)
{
  auto table = expert();
  const QString target = folder.filePath(QStringLiteral("out/photo.jpg"));
  EXPECT_FALSE(desk::hostservices::saveBlobToFile(table.get(), QStringLiteral("Photo"), target))
      << "null photo";
  EXPECT_FALSE(QFileInfo::exists(target));

  // The length is explicit: 2 marker bytes and the 8 characters of " picture" make 10. From here
  // on the field has content, so the next refusals come from the target or the field name.
  table->fieldByName(QStringLiteral("Photo")).setValue(QByteArray("\xff\xd8 picture", 10));
  table->post();
  const QString underFile = folder.filePath(QStringLiteral("plain/photo.jpg"));
  // With a plain file in the place of the folder, no folder of that name can be created for the
  // target.
  writeFile(folder.filePath(QStringLiteral("plain")), "a file, not a folder");
  EXPECT_FALSE(desk::hostservices::saveBlobToFile(table.get(), QStringLiteral("Photo"), underFile));
  EXPECT_FALSE(desk::hostservices::saveBlobToFile(table.get(), QStringLiteral("Photo"), folder.path()))
      << "a folder is no file";
  // An unknown field must give false as well; an exception here would fail the test.
  EXPECT_FALSE(desk::hostservices::saveBlobToFile(table.get(), QStringLiteral("NoSuchField"), target));

  table->close();
  EXPECT_FALSE(desk::hostservices::saveBlobToFile(table.get(), QStringLiteral("Photo"), target)) << "closed";
  EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_P(HostServicesTest, loading_a_missing_file_names_it_and_leaves_the_field_alone)
{
  auto table = expert();
  const QString missing = folder.filePath(QStringLiteral("gone.jpg"));
  // Caught by hand instead of with EXPECT_THROW, because the message has to contain the full path.
  try {
    desk::hostservices::loadBlobFromFile(table.get(), QStringLiteral("Photo"), missing);
    FAIL() << "no error for a missing file";
  } catch (const std::exception& error) {
    EXPECT_TRUE(QString::fromUtf8(error.what()).contains(missing)) << error.what();
  }
  EXPECT_TRUE(table->fieldByName(QStringLiteral("Photo")).isNull());
  // A failed load must not leave the dataset in edit, where a later post could act on a change
  // nobody made.
  EXPECT_FALSE(table->editing());
}

TEST_P(HostServicesTest, a_refused_statement_shows_the_database_message_and_gives_false)
{
  plat::Query query;
  query.setConnectionString(db().connectionString());
  query.addSql(QStringLiteral("SELECT Missing FROM NO_SUCH_TABLE"));
  // The callback's two arguments are collected separately: the sentence for the user in texts, the
  // database's own words in shown.
  QStringList shown, texts;
  EXPECT_FALSE(desk::hostservices::openDataSet(&query, [&](const QString& text, const QString& detail) {
    shown << detail;
    texts << text;
  }));
  // Fatal on failure, since first() below must not be called on an empty list.
  ASSERT_EQ(shown.size(), 1);
  // PostgreSQL folds unquoted names to lower case while SQLite reports them as written, so the
  // comparison ignores case.
  EXPECT_TRUE(shown.first().contains(QLatin1String("no_such_table"), Qt::CaseInsensitive))
      << shown.first().toStdString();
  // The user reads a Chinese sentence; the database's words are its details.
  EXPECT_TRUE(texts.first().startsWith(QStringLiteral("数据库没有完成这次操作")))
      << texts.first().toStdString();
  EXPECT_FALSE(query.active());

  query.clearSql();
  // The same query object is used again after its failure. The value 2 shows that fieldAsBoolean
  // does not accept 1 alone as true.
  query.addSql(QStringLiteral("SELECT Ident, Sex, 2 AS Two FROM TEN_EXPERT WHERE Inc = 1"));
  EXPECT_TRUE(desk::hostservices::openDataSet(&query, [&](const QString& text, const QString& detail) {
    shown << detail;
    texts << text;
  }));
  // Still the one message from the refused statement: a success does not call back.
  EXPECT_EQ(shown.size(), 1);
  ASSERT_EQ(query.recordCount(), 1);
  EXPECT_FALSE(desk::hostservices::fieldAsBoolean(query.fieldByName(QStringLiteral("Sex"))));
  EXPECT_TRUE(desk::hostservices::fieldAsBoolean(query.fieldByName(QStringLiteral("Two"))));

  query.clearSql();
  query.addSql(QStringLiteral("DELETE FROM TEN_EXPERT WHERE Inc = 1"));
  EXPECT_TRUE(desk::hostservices::openDataSet(&query, [&](const QString& text, const QString& detail) {
    shown << detail;
    texts << text;
  }));
  // A new table reads the row's absence from the database itself.
  EXPECT_TRUE(expert()->isEmpty()) << "a statement without rows is executed";
}

TEST_P(HostServicesTest, tables_are_found_whatever_the_letter_case)
{
  EXPECT_TRUE(desk::hostservices::tableExists(db().connectionString(), QStringLiteral("TEN_EXPERT")));
  EXPECT_TRUE(desk::hostservices::tableExists(db().connectionString(), QStringLiteral("sys_inc")));
  EXPECT_FALSE(desk::hostservices::tableExists(db().connectionString(), QStringLiteral("TEN_DOCUMENT")));
}

// Repeats each TEST_P above for every backend in the list, with the backend's name as part of the
// test name.
INSTANTIATE_TEST_SUITE_P(Databases, HostServicesTest, allBackends(), backendName);

TEST(HostImages, experts_are_drawn_as_a_person_not_as_a_folder)
{
  const QStyle& style = *QApplication::style();
  const std::unique_ptr<plat::ImageList> images = desk::makeHostImages(style);
  // One size and one pixel format for all icons. Images of different formats compare as unequal,
  // which would let the checks below pass without any difference in the drawing.
  const auto pixels = [](const QIcon& icon) {
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  };
  const QImage logon = pixels(images->icon(images->indexOf(QStringLiteral("Logon"))));
  ASSERT_FALSE(logon.isNull());
  for (const auto folder : {QStyle::SP_DirHomeIcon, QStyle::SP_DirClosedIcon, QStyle::SP_DirOpenIcon})
    EXPECT_NE(logon, pixels(style.standardIcon(folder))) << int(folder);
  // Something is drawn, and not across the whole square
  int drawn = 0;
  for (int y = 0; y < logon.height(); ++y)
    for (int x = 0; x < logon.width(); ++x)
      drawn += qAlpha(logon.pixel(x, y)) > 0;
  // For 16 by 16 pixels this asks for more than 32 and fewer than 256 that are not fully
  // transparent, which rules out both an empty icon and a filled square.
  EXPECT_GT(drawn, logon.width() * logon.height() / 8);
  EXPECT_LT(drawn, logon.width() * logon.height());
}
