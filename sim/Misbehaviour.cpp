/*
 * Parses the rule texts and decides which rules apply to a request. One table of kinds serves both
 * the parser and the help text, so a kind added there appears in both. For matching, a frame is
 * reduced to its address, function and register range; the use counters live in the stored rules,
 * so what Take returns depends on the requests it has seen before.
 */
#include "sim/Misbehaviour.h"

namespace orbik::sim {
namespace {

struct KindInfo {
  const char* name;
  Misbehaviour kind;
  // When true, the text must give a value and `defaultValue` goes unused; otherwise `defaultValue`
  // stands in for a value left out.
  bool needsValue;
  int defaultValue;
  const char* help;
};

constexpr KindInfo kKinds[] = {
    {"silence", Misbehaviour::Silence, false, 0, "no answer"},
    {"exception", Misbehaviour::Exception, true, 0, "exception answer with code VALUE"},
    {"badcrc", Misbehaviour::BadCrc, false, 0, "the answer's CRC is wrong"},
    {"lost", Misbehaviour::Lost, false, 0,
     "the meter carries the request out; its answer is lost on the way"},
    {"short", Misbehaviour::Short, false, 4, "the answer cut to its first VALUE bytes (4)"},
    {"ff", Misbehaviour::LeadingFf, false, 2, "VALUE bytes FF before the answer (2)"},
    {"echo", Misbehaviour::Echo, false, 0, "the request echoed before the answer (M-Bus line)"},
    {"slow", Misbehaviour::Slow, true, 0, "the answer VALUE ms late"},
    {"address", Misbehaviour::Address, true, 0, "the answer from meter address VALUE"},
    {"function", Misbehaviour::Function, true, 0, "the answer with function code VALUE"},
    {"count", Misbehaviour::ByteCount, true, 0, "a read answer with VALUE data bytes"},
    {"extra", Misbehaviour::Extra, false, 3, "VALUE stray bytes after the answer (3)"},
    {"garbage", Misbehaviour::Garbage, false, 310, "VALUE bytes of noise instead (310)"},
    {"drop", Misbehaviour::Drop, false, 0,
     "drop the line instead of answering (TCP: close the connection; pty: hang up and end)"},
    {"dropafter", Misbehaviour::DropAfter, false, 0,
     "answer, then drop the line VALUE ms after the answer is out (0)"},
};

// Decimal, or hexadecimal with 0x.
std::optional<int> Number(const QString& text, int max) {
  bool ok = false;
  const int value = text.toInt(&ok, 0);
  // The upper limit lets ParseRule narrow an address to 8 bits and a register to 16 without losing
  // anything.
  if (!ok || value < 0 || value > max) return std::nullopt;
  return value;
}

}  // namespace

// The first comma-separated part names the kind, the rest are selectors in whatever order; a
// selector given twice keeps its last value. For example, "slow=500,addr=0x11,skip=2,times=3"
// delays the third to fifth requests to meter 17 by 500 ms.
std::optional<Rule> ParseRule(const QString& text, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = QStringLiteral("rule \"%1\": %2").arg(text, why);
    return std::nullopt;
  };
  // Splitting an empty text still gives one empty part, so front() is valid and the text fails as
  // an unknown kind.
  const QStringList parts = text.split(',');
  const QString head = parts.front();
  const QString name = head.section('=', 0, 0);
  const KindInfo* info = nullptr;
  for (const KindInfo& candidate : kKinds)
    if (name == QLatin1String(candidate.name)) info = &candidate;
  if (!info) return fail(QStringLiteral("unknown kind \"%1\"").arg(name));
  Rule rule;
  rule.kind = info->kind;
  rule.value = info->defaultValue;
  // A value is accepted for every kind, even one that makes no use of it; "slow=" with nothing
  // after the sign fails as a bad value.
  if (head.contains('=')) {
    const auto value = Number(head.section('=', 1), 65535);
    if (!value) return fail(QStringLiteral("bad value"));
    rule.value = *value;
  } else if (info->needsValue) {
    return fail(QStringLiteral("needs a value"));
  }
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString key = parts[i].section('=', 0, 0);
    const QString valueText = parts[i].section('=', 1);
    if (key == QLatin1String("addr")) {
      const auto value = Number(valueText, 255);
      if (!value) return fail(QStringLiteral("bad address"));
      rule.address = static_cast<std::uint8_t>(*value);
    } else if (key == QLatin1String("reg")) {
      const auto value = Number(valueText, 65535);
      if (!value) return fail(QStringLiteral("bad register"));
      rule.reg = static_cast<std::uint16_t>(*value);
    } else if (key == QLatin1String("skip")) {
      const auto value = Number(valueText, 1000000);
      if (!value) return fail(QStringLiteral("bad skip"));
      rule.skip = *value;
    } else if (key == QLatin1String("times")) {
      const auto value = Number(valueText, 1000000);
      // Zero is refused, as such a rule could never apply. With both limits at 1000000, `skip`
      // plus `times` stays well within an int.
      if (!value || *value == 0) return fail(QStringLiteral("bad times"));
      rule.times = *value;
    } else {
      return fail(QStringLiteral("unknown selector \"%1\"").arg(key));
    }
  }
  return rule;
}

QStringList RuleHelp() {
  QStringList lines;
  for (const KindInfo& info : kKinds) {
    const QString value = info.needsValue          ? QStringLiteral("=VALUE")
                          : info.defaultValue != 0 ? QStringLiteral("[=VALUE]")
                                                   : QString();
    // The negative width pads on the right, which lines up the help column; the longest entry,
    // "exception=VALUE", takes 15 of the 17 places.
    lines << QStringLiteral("  %1 %2")
                 .arg(QLatin1String(info.name) + value, -17)
                 .arg(QLatin1String(info.help));
  }
  return lines;
}

RequestView ViewOf(const QByteArray& frame) {
  RequestView view;
  if (frame.size() >= 1) view.address = static_cast<std::uint8_t>(frame[0]);
  if (frame.size() >= 2) view.function = static_cast<std::uint8_t>(frame[1]);
  const bool hasRegisters = view.function == 3 || view.function == 4 || view.function == 16;
  // A frame too short for both fields leaves `firstRegister` empty, so rules with a register
  // selector pass it by.
  if (hasRegisters && frame.size() >= 6) {
    // The cast keeps a byte such as 0x90 from being sign-extended where char is signed. Bytes 00
    // 6B 00 03 from index 2 on give first register 107 and count 3.
    auto byteAt = [&](int i) { return static_cast<std::uint8_t>(frame[i]); };
    view.firstRegister = static_cast<std::uint16_t>((byteAt(2) << 8) | byteAt(3));
    view.registerCount = (byteAt(4) << 8) | byteAt(5);
  }
  return view;
}

// Each rule counts for itself, so a rule uses up its turns even when the caller prefers another of
// the same kind.
std::vector<Rule> RuleSet::Take(const RequestView& request) {
  std::vector<Rule> applying;
  for (Rule& rule : rules_) {
    if (rule.address && *rule.address != request.address) continue;
    if (rule.reg) {
      if (!request.firstRegister) continue;
      // Worked out in int so that a register below the range comes out negative. For registers 107
      // to 109, reg=108 gives offset 1 and matches, while reg=110 gives 3 and does not.
      const int offset = static_cast<int>(*rule.reg) - *request.firstRegister;
      if (offset < 0 || offset >= request.registerCount) continue;
    }
    // Counts only requests that passed both selectors. With skip=2 and times=3, uses 1 and 2 are
    // passed over, 3 to 5 apply, and from 6 on the rule is spent.
    ++rule.used;
    if (rule.used <= rule.skip) continue;
    if (rule.times && rule.used > rule.skip + *rule.times) continue;
    applying.push_back(rule);
  }
  return applying;
}

}  // namespace orbik::sim
