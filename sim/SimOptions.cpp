/*
 * Turns the command line into SimOptions and holds the help text. One pass over the arguments
 * stores what each option gives and refuses bad values at once; checks that involve several
 * options, such as a modem detail without a modem, mostly wait until after the pass, so that
 * options can come in different orders. The modem script is gathered aside and handed over only
 * when a modem was asked for. The first error ends parsing with no result.
 */
#include "sim/SimOptions.h"

namespace orbik::sim {
namespace {

// Each gateway's listening socket and a connection or two stay under the usual limit of 1024
// open descriptors.
constexpr int kMaxGateways = 250;

// A number from 0 to max, or none. Base 10 is toInt's default, so 0x10 is refused here, as are
// empty text and negative numbers.
std::optional<int> Count(const QString& text, int max) {
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok || value < 0 || value > max) return std::nullopt;
  return value;
}

}  // namespace

QString SimHelpText() {
  QStringList lines = {
      QStringLiteral("Usage: orbik-metersim (--tcp PORT | --pty) (--generic | --family NAME "
                     "[--scenario FILE]) [options]"),
      QStringLiteral(""),
      QStringLiteral("A Modbus RTU slave for OrbikData: the meters of one line, served until the "
                     "simulator is ended (SIGTERM, SIGINT)."),
      QStringLiteral(""),
      QStringLiteral("Line (one of):"),
      QStringLiteral("  --tcp PORT       serve on 127.0.0.1:PORT like a serial-to-network gateway; "
                     "0 picks a free port. The first line of output is the port."),
      QStringLiteral("                   Given several times, each port is a gateway of its own "
                     "with its own meters;"),
      QStringLiteral("                   the ports are printed one a line, in the order given."),
      QStringLiteral("  --tcp-count N    N gateways from one --tcp PORT: the ports PORT to "
                     "PORT+N-1, or N free ports for 0."),
      QStringLiteral("  --pty            serve on a new pseudo-terminal; the first line of output "
                     "is its device path, to be given to the program as the port name."),
      QStringLiteral(""),
      QStringLiteral("Meters (one of):"),
      QStringLiteral("  --generic        every address answers functions 3 and 4 with register r "
                     "holding r (mod 65536, high byte first) and accepts function 16."),
      QStringLiteral("  --family NAME    a simulated meter family; --scenario FILE gives its "
                     "stored data where the family needs it."),
      QStringLiteral(""),
      QStringLiteral("Options:"),
      QStringLiteral("  --baud N         pace the answers at N bit/s (10 bits per byte), counting "
                     "the request's own wire time too; 0 (default) sends at once."),
      QStringLiteral("  --reaction MS    the meters' reaction time before an answer (default 0)."),
      QStringLiteral("  --rule RULE      misbehave; may be given many times, all matching rules "
                     "apply together."),
      QStringLiteral("  --verbose        trace requests, answers and TCP connections on standard "
                     "error."),
      QStringLiteral(
          "  --modem ANSWERS  an AT modem in front of the line: \"AT\" gets OK, any other "
          "AT command line is the dial string and gets ANSWERS."),
      QStringLiteral("  --modem-at ANSWERS  the modem's answer to \"AT\" instead of OK."),
      QStringLiteral("  --modem-step-ms N   the time before each answer to the dial string "
                     "(default 1000)."),
      QStringLiteral("  --version        print the version and end."),
      QStringLiteral("  --help           this text."),
      QStringLiteral(""),
      QStringLiteral("RULE is KIND[=VALUE][,addr=A][,reg=R][,skip=S][,times=N]: only requests to "
                     "meter A,"),
      QStringLiteral("only requests whose registers include R, not the first S matching requests, "
                     "then only N of them."),
      QStringLiteral("Numbers may be written in hexadecimal with 0x. Kinds:"),
  };
  lines << RuleHelp();
  lines << QStringLiteral("")
        << QStringLiteral(
               "ANSWERS is a comma-separated list: \"silence\" sends nothing, \"blank\" an "
               "empty line, any other text")
        << QStringLiteral(
               "a result line with CR LF before and after it. \"AT\" gets its answers at once, "
               "the dial string")
        << QStringLiteral(
               "one per step; after one beginning with CONNECT the line is transparent to the "
               "meters, after the")
        << QStringLiteral("last of the others the modem takes commands again.");
  lines << QStringLiteral("")
        << QStringLiteral(
               "Example: orbik-metersim --tcp 0 --generic --rule exception=2,addr=7 "
               "--rule silence,reg=100,times=1")
        << QStringLiteral(
               "Modem: orbik-metersim --pty --generic --modem \"silence,BUSY,CONNECT 9600\" "
               "--modem-step-ms 300");
  return lines.join('\n') + '\n';
}

std::optional<SimOptions> ParseSimOptions(const QStringList& arguments, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return std::nullopt;
  };
  SimOptions options;
  bool haveLine = false;
  int tcpCount = 0;  // 0: not given
  ModemScript modem;
  bool haveModem = false;
  bool modemDetail = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& option = arguments[i];
    // An option whose branch below uses the value has to be listed here; otherwise the value stays
    // empty and the argument after it is read as an option of its own.
    const bool takesValue =
        option == QLatin1String("--tcp") || option == QLatin1String("--tcp-count") ||
        option == QLatin1String("--family") || option == QLatin1String("--scenario") ||
        option == QLatin1String("--baud") || option == QLatin1String("--reaction") ||
        option == QLatin1String("--rule") || option == QLatin1String("--modem") ||
        option == QLatin1String("--modem-at") || option == QLatin1String("--modem-step-ms");
    QString value;
    if (takesValue) {
      if (i + 1 >= arguments.size()) return fail(option + QStringLiteral(" needs a value"));
      // The value is taken whatever it looks like, even with leading dashes, and the step past it
      // keeps the loop from reading it as an option.
      value = arguments[++i];
    }
    if (option == QLatin1String("--help")) {
      options.help = true;
    } else if (option == QLatin1String("--version")) {
      options.version = true;
    } else if (option == QLatin1String("--tcp") || option == QLatin1String("--pty")) {
      const bool pty = option == QLatin1String("--pty");
      // options.pty still holds the earlier choice here: --tcp after --tcp passes, while --pty
      // after either, or --tcp after --pty, is refused.
      if (haveLine && (pty || options.pty))
        return fail(QStringLiteral("give one line: --tcp PORT or --pty"));
      haveLine = true;
      options.pty = pty;
      if (!options.pty) {
        const auto port = Count(value, 65535);
        if (!port) return fail(QStringLiteral("bad TCP port: ") + value);
        options.tcpPorts.push_back(*port);
      }
    } else if (option == QLatin1String("--tcp-count")) {
      const auto count = Count(value, kMaxGateways);
      // 0 is refused because tcpCount uses it for an option not given.
      if (!count || *count == 0) return fail(QStringLiteral("bad gateway count: ") + value);
      tcpCount = *count;
    } else if (option == QLatin1String("--generic") || option == QLatin1String("--family")) {
      // The family name doubles as the mark that a meter set was chosen, so --generic after
      // --family NAME is refused, and so is --generic given twice.
      if (!options.family.isEmpty())
        return fail(QStringLiteral("give one meter set: --generic or --family NAME"));
      options.family = option == QLatin1String("--generic") ? QStringLiteral("generic") : value;
    } else if (option == QLatin1String("--scenario")) {
      options.scenario = value;
    } else if (option == QLatin1String("--baud") || option == QLatin1String("--reaction")) {
      // One limit serves both options; 0 passes and stands for no pacing or no reaction time.
      const auto number = Count(value, 10'000'000);
      if (!number) return fail(QStringLiteral("bad number for %1: %2").arg(option, value));
      (option == QLatin1String("--baud") ? options.timing.baud : options.timing.reactionMs) =
          *number;
    } else if (option == QLatin1String("--rule")) {
      // ParseRule gets the error pointer itself, so its failure is passed on without fail. Each
      // --rule adds to the set instead of replacing the one before.
      const auto rule = ParseRule(value, error);
      if (!rule) return std::nullopt;
      options.rules.Add(*rule);
    } else if (option == QLatin1String("--modem") || option == QLatin1String("--modem-at")) {
      const auto elements = ParseModemElements(value, error);
      if (!elements) return std::nullopt;
      // --modem sets the answers to the dial string, --modem-at the answer to AT. Only the first
      // marks the modem as present; the other is a detail that needs it. Given again, an option
      // replaces its earlier list.
      const bool dial = option == QLatin1String("--modem");
      (dial ? modem.afterDial : modem.atAnswer) = *elements;
      (dial ? haveModem : modemDetail) = true;
    } else if (option == QLatin1String("--modem-step-ms")) {
      const auto number = Count(value, 600'000);
      if (!number) return fail(QStringLiteral("bad number for %1: %2").arg(option, value));
      modem.stepMs = *number;
      modemDetail = true;
    } else if (option == QLatin1String("--verbose")) {
      options.timing.verbose = true;
    } else {
      return fail(QStringLiteral("unknown option: ") + option);
    }
  }
  // Help and version need no line or meters, so they return before the completeness checks. A bad
  // option anywhere on the command line has already failed by then.
  if (options.help || options.version) return options;
  if (!haveLine) return fail(QStringLiteral("give the line: --tcp PORT or --pty"));
  if (tcpCount > 0) {
    // The one port is the start of the range. Several --tcp give no single start, and --pty leaves
    // the list empty.
    if (options.tcpPorts.size() != 1)
      return fail(QStringLiteral("--tcp-count needs exactly one --tcp PORT"));
    const int first = options.tcpPorts.front();
    // The last port is first + tcpCount - 1: 65530 with 6 gateways ends at 65535 and passes, with
    // 7 it would be 65536. Port 0 makes no range, so it is exempt.
    if (first != 0 && first + tcpCount - 1 > 65535)
      return fail(QStringLiteral("the ports from %1 on end above 65535").arg(first));
    // The start is copied out before the list is emptied. 5000 with a count of 3 gives 5000, 5001
    // and 5002; 0 gives three zeros, one free port each.
    options.tcpPorts.clear();
    for (int i = 0; i < tcpCount; ++i) options.tcpPorts.push_back(first == 0 ? 0 : first + i);
  }
  // Count already limits --tcp-count, so this catches --tcp repeated more than 250 times.
  if (options.tcpPorts.size() > static_cast<size_t>(kMaxGateways))
    return fail(QStringLiteral("more than %1 gateways").arg(kMaxGateways));
  if (options.family.isEmpty())
    return fail(QStringLiteral("give the meters: --generic or --family NAME"));
  // Checked after the loop so that the details may come before --modem.
  if (modemDetail && !haveModem)
    return fail(QStringLiteral("--modem-at and --modem-step-ms need --modem"));
  if (haveModem) options.modem = modem;
  return options;
}

}  // namespace orbik::sim
