// The ways a simulated line can misbehave, each chosen per meter address and/or register and
// optionally only after the first S and for the next N matching requests, as the command line
// gives them:
//   KIND[=VALUE][,addr=A][,reg=R][,skip=S][,times=N]
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace orbik::sim {

enum class Misbehaviour {
  Silence,    // no answer
  Exception,  // exception answer with the code VALUE
  BadCrc,     // the answer's CRC is wrong
  Lost,       // the request is carried out, and its answer lost on the way
  Short,      // the answer cut to its first VALUE bytes
  LeadingFf,  // VALUE FF bytes before the answer
  Echo,       // the request comes back before the answer, as on a line that echoes
  Slow,       // the answer comes VALUE ms late
  Address,    // the answer comes from address VALUE
  Function,   // the answer carries function VALUE
  ByteCount,  // a read answer carries VALUE data bytes, whatever was asked
  Extra,      // VALUE stray bytes follow the complete answer
  Garbage,    // VALUE bytes of noise instead of an answer
  Drop,       // the line is dropped instead of answering (TCP: the connection is closed)
  DropAfter,  // the line is dropped VALUE ms after the answer is out
};

struct Rule {
  Misbehaviour kind = Misbehaviour::Silence;
  int value = 0;
  std::optional<std::uint8_t> address;  // only requests to this meter
  std::optional<std::uint16_t> reg;     // only requests whose registers include this one
  int skip = 0;                         // the first S matching requests are answered well
  std::optional<int> times;             // then only N matching requests
  int used = 0;                         // matching requests so far
};

// Parses one rule; nullopt with `*error` set when the text is not one.
std::optional<Rule> ParseRule(const QString& text, QString* error);

// The rule kinds with their meaning, for the help text.
QStringList RuleHelp();

// One request as the rules see it: its address and, for the register functions, its registers.
struct RequestView {
  std::uint8_t address = 0;
  std::uint8_t function = 0;
  std::optional<std::uint16_t> firstRegister;
  int registerCount = 0;
};

RequestView ViewOf(const QByteArray& frameWithoutCrc);

class RuleSet {
 public:
  void Add(Rule rule) { rules_.push_back(rule); }
  bool Empty() const { return rules_.empty(); }
  // The rules that apply to `request`, in the order given; each counts the request as one use.
  std::vector<Rule> Take(const RequestView& request);

 private:
  std::vector<Rule> rules_;
};

}  // namespace orbik::sim
