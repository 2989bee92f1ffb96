// orbik-metersim: the meters of one line behind a loopback TCP port or a pseudo-terminal.
#include <QCoreApplication>
#include <cstdio>
#include <memory>

#include "Version_Def.h"
#include "modbus/EndSignals.h"
#include "sim/Families.h"
#include "sim/MeterLine.h"
#include "sim/ModemFront.h"
#include "sim/PtyLine.h"
#include "sim/SimOptions.h"
#include "sim/TcpLineServer.h"

using namespace orbik::sim;
using orbik::EndSignals;

namespace {

int Fail(const QString& message) {
  std::fprintf(stderr, "orbik-metersim: %s\n", qPrintable(message));
  return 2;
}

// The first line of output says where the line is; whoever started the simulator waits for it.
void Announce(const QString& where) {
  std::printf("%s\n", qPrintable(where));
  std::fflush(stdout);
}

// What stands in front of the meters on each line: an AT modem when asked for, else nothing.
FrontFactory FrontFor(const SimOptions& options) {
  if (options.modem)
    return [script = *options.modem]() -> std::unique_ptr<LineFront> {
      return std::make_unique<ModemFront>(script);
    };
  return []() -> std::unique_ptr<LineFront> { return std::make_unique<TransparentFront>(); };
}

}  // namespace

int main(int argc, char** argv) {
  EndSignals::BlockForProcess();
  QCoreApplication app(argc, argv);
  QString error;
  auto options = ParseSimOptions(app.arguments().mid(1), &error);
  if (!options) return Fail(error + QStringLiteral(" (see --help)"));
  if (options->help) {
    std::fputs(qPrintable(SimHelpText()), stdout);
    return 0;
  }
  if (options->version) {
    std::fputs("orbik-metersim " ORBIK_VERSION_TEXT "\n", stdout);
    return 0;
  }
  auto model = MakeFamilyModel(options->family, options->scenario, &error);
  if (!model) return Fail(error);
  MeterLine meters(std::move(model), options->rules);

  EndSignals endSignals;
  QObject::connect(&endSignals, &EndSignals::Received, &app, &QCoreApplication::quit);

  const FrontFactory makeFront = FrontFor(*options);
  if (options->pty) {
    PtyLine line(meters, makeFront(), options->timing);
    if (!line.Open(&error)) return Fail(error);
    // A hung-up terminal is gone for good: the simulator ends with it.
    QObject::connect(&line, &PtyLine::HungUp, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    Announce(line.DevicePath());
    return app.exec();
  }
  TcpLineServer server(meters, makeFront, options->timing);
  if (!server.Listen(static_cast<quint16>(options->tcpPort), &error)) return Fail(error);
  Announce(QString::number(server.Port()));
  return app.exec();
}
