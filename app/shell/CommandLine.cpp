// Reading the program's command line.
#include "app/shell/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <filesystem>

#ifndef SONGLOFT_VERSION
// Turns the program's arguments into a CommandLine and composes the version and help texts.
// ParseCommandLine declares the known options to a QCommandLineParser, then checks the result in a
// fixed order: help, version, parse errors, stray arguments, conflicts. The first that applies
// returns at once; passing them all leaves the default action, kRun. Nothing is kept between
// calls, and folders are put together as text without being created or looked up.
#define SONGLOFT_VERSION "unknown"
#endif

namespace songloft::app {

namespace {

// Starts from a fresh CommandLine, so a refusal carries none of the options read before it.
CommandLine Refused(std::string error) {
  CommandLine line;
  line.action = CommandLine::Action::kError;
  line.error = std::move(error);
  return line;
}

// The options QGuiApplication and QApplication take from the command line
// themselves: named here so that the parser lets them pass.
struct QtOption {
  const char* name;
  // Has to agree with Qt's own reading. If "style" were marked false, the word fusion in "-style
  // fusion" would be left over and refused as an unexpected argument.
  bool takes_value;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},
    {"qwindowtitle", true},    {"reverse", false},
    {"session", true},         {"display", true},
    {"geometry", true},        {"style", true},
    {"stylesheet", true},      {"widgetcount", false},
    {"qmljsdebugger", true},   {"nograb", false},
    {"dograb", false},         {"sync", false},
};

std::string Text(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
  QCommandLineParser parser;
  // "-style fusion" is one option, as Qt reads it, not the letters s, t, y …
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help(QStringList{"h", "help"});
  const QCommandLineOption version("version");
  const QCommandLineOption demo("demo");
  // The value name DIR is what makes the parser expect a value after --data; setValueName does the
  // same for Qt's options below.
  const QCommandLineOption data("data", QString(), "DIR");
  parser.addOptions({help, version, demo, data});
  for (const QtOption& qt : kQtOptions) {
    QCommandLineOption option(QString::fromLatin1(qt.name));
    if (qt.takes_value) option.setValueName("VALUE");
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }

  // The parser takes the first word for the program's name and skips it. The arguments come
  // without that name, so one is put in front, or the first real argument would be lost.
  QStringList words{"songloft"};
  for (std::string_view argument : arguments) {
    // The size is passed along because a string_view need not end in a zero byte.
    words.append(QString::fromLocal8Bit(argument.data(), static_cast<qsizetype>(argument.size())));
  }
  // Unlike process, parse reports a failure by its result and does not end the program itself.
  const bool parsed = parser.parse(words);

  CommandLine line;
  // Read ahead of the early returns, so that a request for help still carries the folder given
  // with it.
  if (parser.isSet(data)) line.data_folder = Text(parser.value(data));
  // Asking for help or the version is answered whatever else was given.
  if (parser.isSet(help)) {
    line.action = CommandLine::Action::kHelp;
    return line;
  }
  if (parser.isSet(version)) {
    line.action = CommandLine::Action::kVersion;
    return line;
  }
  if (!parsed) {
    // Qt's message is a full sentence; its first letter is lowered and a final full stop dropped,
    // so "Unknown option 'x'." becomes "unknown option 'x'".
    const QString error = parser.errorText();
    return Refused(
        Text(error.left(1).toLower() + error.mid(1).chopped(error.endsWith('.') ? 1 : 0)));
  }
  if (!parser.positionalArguments().isEmpty()) {
    return Refused("unexpected argument " + Text(parser.positionalArguments().front()));
  }
  // An empty value, as in "--data=", counts as set and would otherwise look like no --data at all.
  if (parser.isSet(data) && line.data_folder.empty()) return Refused("--data needs a folder");
  line.demo = parser.isSet(demo);
  // The demo has a folder of its own, so that it never writes into one named.
  if (line.demo && parser.isSet(data)) {
    return Refused("--demo and --data cannot be given together");
  }
  if (parser.isSet("platform")) line.platform = Text(parser.value("platform"));
  if (parser.isSet("display")) line.display = Text(parser.value("display"));
  return line;
}

std::string VersionText() {
  return "songloft " SONGLOFT_VERSION "\n";
}

std::string HelpText(const std::string& data_folder, const std::string& program_folder) {
  return "Usage: songloft [--data DIR | --demo]\n"
         "A desktop catalogue of a music collection.\n"
         "\n"
         "  --data DIR  keep the catalogue in DIR (as SONGLOFT_DATA does)\n"
         "  --demo      start on a demo catalogue in a folder of its own, made on\n"
         "              first use; the usual data folder is not touched\n"
         "  --help      show this and end\n"
         "  --version   show the version and end\n"
         "\n"
         "Qt's own options, such as -style NAME, -platform NAME and -reverse, work\n"
         "as in every Qt program.\n"
         "\n"
         "Data folder: " +
         (data_folder.empty() ? std::string("none (set SONGLOFT_DATA or HOME)") : data_folder) +
         "\n"
         "README.TXT and songloft.ENV are read from: " +
         program_folder + "\n";
}

// Null and empty both count as not set, so an empty XDG_DATA_HOME falls through to HOME.
std::string DemoFolderFor(const char* xdg_data_home, const char* home) {
  auto given = [](const char* value) { return value != nullptr && value[0] != '\0'; };
  if (given(xdg_data_home))
    return (std::filesystem::path(xdg_data_home) / "songloft-demo").string();
  if (given(home)) {
    return (std::filesystem::path(home) / ".local" / "share" / "songloft-demo").string();
  }
  return std::string();
}

}  // namespace songloft::app
