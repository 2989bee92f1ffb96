// orbik-metersim: the meters of one line behind a loopback TCP port or a pseudo-terminal, or of
// several gateways, one per TCP port.
#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <vector>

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

// The meters of one line (or gateway) as the options describe them; null with `*error` set.
std::unique_ptr<MeterLine> MetersFor(const SimOptions& options, QString* error) {
  auto model = MakeFamilyModel(options.family, options.scenario, error);
  if (!model) return nullptr;
  return std::make_unique<MeterLine>(std::move(model), options.rules);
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
  EndSignals endSignals;
  QObject::connect(&endSignals, &EndSignals::Received, &app, &QCoreApplication::quit);

  const FrontFactory makeFront = FrontFor(*options);
  if (options->pty) {
    auto meters = MetersFor(*options, &error);
    if (!meters) return Fail(error);
    PtyLine line(*meters, makeFront(), options->timing);
    if (!line.Open(&error)) return Fail(error);
    // A hung-up terminal is gone for good: the simulator ends with it.
    QObject::connect(&line, &PtyLine::HungUp, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    Announce(line.DevicePath());
    return app.exec();
  }
  // Each port is a gateway of its own: its own meters, whose state no other port shares.
  std::vector<std::unique_ptr<MeterLine>> gateways;
  std::vector<std::unique_ptr<TcpLineServer>> servers;
  const bool several = options->tcpPorts.size() > 1;
  for (const int port : options->tcpPorts) {
    gateways.push_back(MetersFor(*options, &error));
    if (!gateways.back()) return Fail(error);
    servers.push_back(
        std::make_unique<TcpLineServer>(*gateways.back(), makeFront, options->timing));
    if (!servers.back()->Listen(static_cast<quint16>(port), &error)) return Fail(error);
    // With several ports, the traces say which gateway a connection came to.
    if (several)
      servers.back()->SetTracePrefix(QStringLiteral("port %1 ").arg(servers.back()->Port()));
  }
  QStringList ports;
  for (const auto& server : servers) ports << QString::number(server->Port());
  Announce(ports.join('\n'));
  return app.exec();
}
