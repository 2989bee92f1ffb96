// One simulated line of meters as the simulator's server sees it: a request in, an answer out.
#pragma once

#include <QByteArray>
#include <cstdint>

namespace orbik::sim {

class MeterModel {
 public:
  virtual ~MeterModel() = default;
  // The answer to one request frame (address and CRC removed, `pdu` starts with the function
  // code): the answer's bytes from the function code on, without address and CRC. An empty
  // answer means the meter stays silent.
  virtual QByteArray Answer(std::uint8_t address, const QByteArray& pdu) = 0;
};

// The exception answer to `function` with `code`.
inline QByteArray ExceptionPdu(std::uint8_t function, std::uint8_t code) {
  QByteArray pdu;
  pdu.append(static_cast<char>(function | 0x80));
  pdu.append(static_cast<char>(code));
  return pdu;
}

}  // namespace orbik::sim
