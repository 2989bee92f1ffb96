// The attempts of one request, and what the meter may still owe to the last request sent.
//
// A meter that has not answered an attempt within the answer time-out may still answer it late;
// the answer it owes is that attempt's, never another request's, until twice the answer time-out
// after the attempt has passed, whether or not the meter answered any attempt. A late answer to
// the request that is asked again is taken as its answer, and before another request to the same
// meter is sent the answers still owed are waited for and thrown away. A line lost while an answer
// was owed leaves the request perhaps carried out by the meter without its answer arriving.
#pragma once

#include <QByteArray>
#include <cstdint>

#include "modbus/AnswerReader.h"
#include "modbus/TransportChannel.h"

namespace orbik {

class ModbusRequest;

class Exchange {
 public:
  Exchange(TransportChannel& channel, AnswerReader& reader, Waits& waits, ChannelLog& log,
           const ChannelSettings& settings);

  // Sends the request and collects its answer, retrying failed attempts; the answer is then in
  // the reader.
  ResultCode Run(const ModbusRequest& request);
  // Nothing more is expected of the line for the last request: another kind of exchange follows.
  void Forget() { owed_ = {}; }

  // Grows each time the channel was lost while the meter still owed the answer to a request that
  // had gone out.
  std::uint64_t Interrupted() const { return interrupted_; }
  // Grows each time a request was sent again after an attempt that the meter may have carried
  // out: one that was not answered, whose answer was spoiled, cut short or not its own, or whose
  // line was lost.
  std::uint64_t Repeated() const { return repeated_; }

 private:
  bool TakeOwedAnswer(const ModbusRequest& request);
  void SettleOwedAnswers(const ModbusRequest& request);
  void AnswerArrived();
  void OnChannel(TransportChannel::Event event);

  TransportChannel& channel_;
  AnswerReader& reader_;
  Waits& waits_;
  ChannelLog& log_;
  const ChannelSettings& settings_;

  // The request last sent, how many of its attempts the meter has not answered yet, and until
  // when a late answer to the last of them may still come.
  struct Owed {
    QByteArray request;
    int count = 0;
    qint64 untilMs = 0;
  } owed_;
  std::uint64_t interrupted_ = 0;
  std::uint64_t repeated_ = 0;
};

}  // namespace orbik
