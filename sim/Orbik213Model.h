// The simulated ОРБИК-213 meters of one line: holding registers (function 3) that answer whole
// blocks whatever the count asked, numbers low byte first, and four archives and an event
// journal that the start position (a write of 2 registers to register 8288), a first read and
// the following reads step through until the record number 255 says there is no record.
#pragma once

#include <QDateTime>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "sim/MeterModel.h"
#include "sim/Orbik213Meter.h"
#include "sim/OrbikScenario.h"
#include "sim/OrbikStoreWalk.h"

namespace orbik::sim {

class Orbik213Model : public MeterModel {
 public:
  using Clock = std::function<QDateTime()>;

  // `clock` gives the time of the meters whose clock is the computer's.
  explicit Orbik213Model(const OrbikMeters& meters, Clock clock = &QDateTime::currentDateTime);

  // Addresses without a meter stay silent.
  QByteArray Answer(std::uint8_t address, const QByteArray& pdu) override;

 private:
  struct Meter {
    Orbik30xMeter holds;
    std::uint8_t address = 0;
    OrbikStoreWalk walk;
  };

  // The block of `firstRegister`; none for a register the meter does not have.
  std::optional<QByteArray> Block(Meter& meter, std::uint16_t firstRegister) const;

  std::map<std::uint8_t, Meter> meters_;
  Clock clock_;
};

// The family's model for the simulator: the meters of the scenario file at `scenarioPath`, or
// with an empty path the demo meter at every address from 1 to 250. Null with `*error` set when
// the file cannot be read or is no scenario.
std::unique_ptr<MeterModel> MakeOrbik213Model(const QString& scenarioPath, QString* error);

}  // namespace orbik::sim
