/*
 * Answers one request frame as the meters on the line would, and spoils the reply as the rules
 * say. The rules are picked first and settle what needs no meter: echo, delay and drop. A frame
 * that passes the CRC check and is not cut short by a rule reaches the model; the model's PDU is
 * altered, wrapped in address and CRC, and then altered again as a whole frame.
 */
#include "sim/MeterLine.h"

#include "modbus/ModbusRequest.h"

namespace orbik::sim {
namespace {

bool CrcMatches(const QByteArray& frame) {
  // Address, function and two CRC bytes are the least a frame can have; Answer relies on this when
  // it takes off three bytes and still expects a function code.
  if (frame.size() < 4) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.constData());
  const qsizetype n = frame.size();
  const std::uint16_t crc = Crc16(bytes, static_cast<int>(n - 2));
  return bytes[n - 2] == (crc & 0xFF) && bytes[n - 1] == (crc >> 8);
}

// A read answer with `count` data bytes: the model's data, cut or padded with zeros.
QByteArray WithByteCount(QByteArray pdu, int count) {
  const std::uint8_t function = pdu.isEmpty() ? 0 : static_cast<std::uint8_t>(pdu[0]);
  // An exception answer has the function's high bit set, such as 0x83, and so passes unchanged.
  if ((function != 3 && function != 4) || pdu.size() < 2) return pdu;
  QByteArray data = pdu.mid(2);
  data.resize(count, '\0');
  return pdu.left(1) + QByteArray(1, static_cast<char>(count)) + data;
}

}  // namespace

MeterLine::MeterLine(std::unique_ptr<MeterModel> model, RuleSet rules)
    : model_(std::move(model)), rules_(std::move(rules)) {}

QByteArray MeterLine::WithCrc(QByteArray frame) {
  const std::uint16_t crc = Crc16(reinterpret_cast<const std::uint8_t*>(frame.constData()),
                                  static_cast<int>(frame.size()));
  frame.append(static_cast<char>(crc & 0xFF));
  frame.append(static_cast<char>(crc >> 8));
  return frame;
}

Reply MeterLine::Answer(const QByteArray& frame) {
  Reply reply;
  const RequestView request = ViewOf(frame);
  // Taken before the CRC check, so a damaged request also uses up a rule's `skip` and `times`.
  const std::vector<Rule> rules = rules_.Take(request);
  // The pointer leads into the local `rules`; of several rules of one kind, the one given first
  // wins.
  auto first = [&](Misbehaviour kind) -> const Rule* {
    for (const Rule& rule : rules)
      if (rule.kind == kind) return &rule;
    return nullptr;
  };
  if (first(Misbehaviour::Echo)) reply.echo = frame;
  if (const Rule* slow = first(Misbehaviour::Slow)) reply.delayMs = slow->value;
  if (first(Misbehaviour::Drop)) {
    reply.drop = true;
    return reply;
  }
  if (const Rule* dropAfter = first(Misbehaviour::DropAfter)) {
    reply.drop = true;
    reply.dropDelayMs = dropAfter->value;
  }
  // The model is not asked here, so a silenced write is not carried out; an echo or a drop set
  // above still stands.
  if (!CrcMatches(frame) || first(Misbehaviour::Silence)) return reply;
  if (const Rule* garbage = first(Misbehaviour::Garbage)) {
    reply.answer = QByteArray(garbage->value, '\x55');
    return reply;
  }

  const QByteArray pduIn = frame.mid(1, frame.size() - 3);
  QByteArray pdu = model_->Answer(request.address, pduIn);
  // Tested only after the model has answered, which is what sets Lost apart from Silence.
  if (pdu.isEmpty() || first(Misbehaviour::Lost)) return reply;
  if (const Rule* exception = first(Misbehaviour::Exception))
    pdu = ExceptionPdu(request.function, static_cast<std::uint8_t>(exception->value));
  if (const Rule* count = first(Misbehaviour::ByteCount))
    pdu = WithByteCount(pdu, count->value & 0xFF);
  // Comes after ByteCount, which recognises a read answer by its function code.
  if (const Rule* function = first(Misbehaviour::Function))
    pdu[0] = static_cast<char>(function->value);
  std::uint8_t address = request.address;
  if (const Rule* other = first(Misbehaviour::Address))
    address = static_cast<std::uint8_t>(other->value);

  // The CRC covers the changed address and function, so those answers still arrive as valid
  // frames.
  QByteArray answer = WithCrc(QByteArray(1, static_cast<char>(address)) + pdu);
  if (first(Misbehaviour::BadCrc)) answer[answer.size() - 1] = static_cast<char>(~answer.back());
  // Cutting comes before the additions, so these survive it: short=4, ff=2 and extra=3 together
  // give 2 + 4 + 3 = 9 bytes.
  if (const Rule* cut = first(Misbehaviour::Short)) answer.truncate(cut->value);
  if (const Rule* ff = first(Misbehaviour::LeadingFf))
    answer.prepend(QByteArray(ff->value, '\xFF'));
  if (const Rule* extra = first(Misbehaviour::Extra))
    answer.append(QByteArray(extra->value, '\x00'));
  reply.answer = answer;
  return reply;
}

}  // namespace orbik::sim
