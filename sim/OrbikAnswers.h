// What the simulated ОРБИК meters of both families share: how they answer the master's requests
// whatever their register maps (a read of holding registers answers the whole block of its first
// register, whatever the count asked; a write of 2 registers to the start register sets the start
// position of the archives and journals), their clock block and their byte order.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <cstdint>
#include <functional>
#include <optional>

#include "sim/OrbikStoreWalk.h"

namespace orbik::sim {

// The block of a register; none for a register the meter does not have.
using OrbikBlockOf = std::function<std::optional<QByteArray>(std::uint16_t firstRegister)>;

// The answer PDU to the request `pdu`: exception 3 for a malformed request or a count out of
// range, exception 2 for a register without a block or a write elsewhere than 2 registers at
// `startRegister`, exception 1 for other functions.
QByteArray OrbikAnswer(const QByteArray& pdu, std::uint16_t startRegister,
                       const OrbikBlockOf& blockOf, OrbikStoreWalk& walk);

// A 16-bit number low byte first at `at`, as the meters store them.
void PutLe16(QByteArray& bytes, int at, int value);

// The clock block: second, minute, hour, day, a byte not used, month and the year in 16 bits.
QByteArray ClockBlock(const MeterStamp& stamp);

MeterStamp StampOf(const QDateTime& moment);

}  // namespace orbik::sim
