/*
 * Turns the arguments into DeskOptions, an error text and the help text, without acting on them.
 * The help text is made first, so it is available even when parsing fails. Parsing stops at the
 * first bad value and leaves the later options at their defaults, so callers have to look at
 * error() before using options(). Rules about combinations come last, once the values are known.
 */
#include "desk/app/CommandLine.h"

#include <QCommandLineParser>

namespace desk {

CommandLine::CommandLine(const QStringList& arguments)
{
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("专家库: 评标专家的登记、查询与抽取"));
  // Declared as an ordinary option, so it is merely recorded in options_.help and the caller
  // decides what to do.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("显示本帮助。"));
  const QCommandLineOption database(
      QStringLiteral("database"),
      QStringLiteral("数据库: sqlite:路径 或 postgresql://用户@主机:端口/库名。写在这里的密码, "
                     "本机其他用户用 ps 就能看到: 请把密码放在环境变量 PGPASSWORD、"
                     "~/.pgpass 文件或 PGSERVICE 所指的服务文件中, 地址里不写密码。"),
      QStringLiteral("URL"));
  const QCommandLineOption tenant(
      QStringLiteral("tenant"),
      QStringLiteral("单位编号 Inc (默认 1); 与 --demo 同用时为该单位写入示例数据。"), QStringLiteral("N"));
  const QCommandLineOption addTenant(QStringLiteral("add-tenant"),
                                     QStringLiteral("在 SYS_INC 中添加一个单位, 输出它的编号后退出。"),
                                     QStringLiteral("NAME"));
  const QCommandLineOption module(QStringLiteral("module"),
                                  QStringLiteral("模块库文件 (默认: 本程序所在目录)。"),
                                  QStringLiteral("PATH"));
  const QCommandLineOption maintain(
      QStringLiteral("maintain"),
      QStringLiteral("创建 SYS_INC 和模块缺少的数据表后退出 (全部存在时返回 0)。"));
  const QCommandLineOption demo(QStringLiteral("demo"),
                                QStringLiteral("为单位写入一份小型示例专家库后退出。"));
  const QCommandLineOption open(QStringLiteral("open"),
                                QStringLiteral("启动后打开模块窗口, 例如 CategoryCodeForm (可重复)。"),
                                QStringLiteral("EXPORT"));
  const QCommandLineOption checkDraws(
      QStringLiteral("check-draws"),
      QStringLiteral("校验单位的全部抽取记录后退出 (完好时返回 0, 第一条不符的记录会被指出)。"));
  const QCommandLineOption signedDraw(
      QStringLiteral("signed"),
      QStringLiteral("与 --check-draws 同用: 报告上的记录序号和校验值, 证明其后没有记录缺失。"),
      QStringLiteral("序号:校验值"));
  const QCommandLineOption backup(QStringLiteral("backup"),
                                  QStringLiteral("把 SQLite 数据库备份到文件并检查后退出。"),
                                  QStringLiteral("FILE"));
  parser.addOptions(
      {help, database, tenant, addTenant, module, maintain, demo, backup, open, checkDraws, signedDraw});
  // Without an application object Qt cannot name the program in the usage line.
  help_ = parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("expert-desk"));

  // parse() reports a mistake through its result, whereas process() would print it and end the
  // program.
  if (!parser.parse(arguments)) {
    error_ = parser.errorText();
    return;
  }
  // The program takes options only; a stray word is refused so that a forgotten option name does
  // not go unnoticed.
  if (!parser.positionalArguments().isEmpty()) {
    error_ = QStringLiteral("多余的参数: %1").arg(parser.positionalArguments().constFirst());
    return;
  }
  options_.help = parser.isSet(help);
  options_.database = parser.value(database);
  options_.module = parser.value(module);
  options_.maintain = parser.isSet(maintain);
  options_.demo = parser.isSet(demo);
  options_.checkDraws = parser.isSet(checkDraws);
  if (parser.isSet(signedDraw)) {
    const QString value = parser.value(signedDraw);
    bool ok = false;
    // The number stands before the first colon and the rest is the hash, with spaces removed:
    // "12:ab cd" becomes 12 and "abcd". A plain "12" leaves the hash empty and is refused.
    const int seq = value.section(QLatin1Char(':'), 0, 0).toInt(&ok);
    const QString hash = value.section(QLatin1Char(':'), 1).remove(QLatin1Char(' '));
    if (!ok || seq <= 0 || hash.isEmpty()) {
      error_ = QStringLiteral("--signed 应写作 序号:校验值, 而不是 \"%1\"。").arg(value);
      return;
    }
    options_.signedDraw = std::make_pair(seq, hash);
  }
  options_.open = parser.values(open);
  // These optionals are set only when the option was given, so an empty value still differs from
  // no option at all.
  if (parser.isSet(backup))
    options_.backup = parser.value(backup);
  if (parser.isSet(addTenant))
    options_.addTenant = parser.value(addTenant);
  if (parser.isSet(tenant)) {
    bool ok = false;
    const int value = parser.value(tenant).toInt(&ok);
    // "0" and "-3" convert but are out of range; "abc" or a number too large for int clears ok.
    if (!ok || value <= 0) {
      error_ = QStringLiteral("单位编号必须是正整数, 而不是 \"%1\"。").arg(parser.value(tenant));
      return;
    }
    options_.tenant = value;
  }
  // The first matching rule supplies the message. --maintain with --demo passes the first three
  // and stops at the fourth; --demo with --tenant matches none, since the tenant says where the
  // demo data goes.
  if (options_.backup && (options_.maintain || options_.demo || options_.addTenant || options_.checkDraws))
    error_ = QStringLiteral("--backup 只能单独使用 (可加 --database)。");
  else if (options_.signedDraw && !options_.checkDraws)
    error_ = QStringLiteral("--signed 只能与 --check-draws 同用。");
  else if (options_.checkDraws && (options_.maintain || options_.demo || options_.addTenant))
    error_ = QStringLiteral("--check-draws 只能单独使用 (可加 --database, --tenant, --signed)。");
  else if (options_.maintain && options_.demo)
    error_ = QStringLiteral("--maintain 和 --demo 不能同时使用。");
  else if (options_.addTenant && (options_.maintain || options_.demo || options_.tenant))
    error_ = QStringLiteral("--add-tenant 只能单独使用 (可加 --database)。");
}

} // namespace desk
