// The ТИЛЬ family on a simulated line: input registers (function 4) and a command block written
// to registers 0 to 6 (function 16). The value 16 in register 6 selects the name block; an archive
// command selects an archive from a date, and from then on every read of register 256 answers the
// next record, until the block beginning 255, 255 that ends the archive.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "sim/MeterModel.h"
#include "sim/TilScenario.h"

namespace orbik::sim {

class TilModel : public MeterModel {
 public:
  using Clock = std::function<QDateTime()>;

  // `now` is the computer's clock, for meters without a clock of their own.
  explicit TilModel(TilMeters meters, Clock now = &QDateTime::currentDateTime);

  QByteArray Answer(std::uint8_t address, const QByteArray& pdu) override;

 private:
  // What register 256 answers: nothing selected yet, the name block, or the records of an
  // archive from `next` on.
  enum class Selection { None, Names, Archive };
  struct State {
    Selection selection = Selection::None;
    TilArchive archive = TilArchive::Hourly;
    std::size_t next = 0;
  };

  QByteArray ReadInput(std::uint8_t address, const TilMeter& meter, State& state,
                       std::uint16_t first, std::uint16_t count);
  QByteArray Write(const TilMeter& meter, State& state, const QByteArray& pdu);
  QByteArray NextRecord(const TilMeter& meter, State& state);

  TilMeters meters_;
  std::map<std::uint8_t, State> states_;
  Clock now_;
};

// The model of the scenario file at `path`; with an empty path, the demo meter at every address
// from 1 to 250. Null with `*error` set when the file cannot be read or is not a scenario.
std::unique_ptr<MeterModel> MakeTilModel(const QString& path, QString* error);

}  // namespace orbik::sim
