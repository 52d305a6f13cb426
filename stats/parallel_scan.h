// The walk of an area over a base that offers readers (MsgBase::NewReader): the
// calling thread walks the message locations and counts the results, reader
// threads load the messages. The results reach the caller in the walk's order,
// exactly as the walk on one thread would produce them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "msgbase/msg_base.h"
#include "stats/msg_source.h"
#include "stats/name_decode.h"
#include "stats/selection.h"
#include "support/dates.h"

// One message of the window, as a reader loaded it.
struct LoadedMsg {
  DateTimeRec Written;
  uint16_t Delivery = 0;  // CountedDelivery of its dates
  int32_t TextSize = 0;
  // The text's lines, counted as CountTextLines counts them (wrapping).
  int32_t Lines = 0;
  int32_t Quoted = 0;
  std::string_view From, To, Subj;  // valid during the call that hands them over
  // What the names are counted by: the same as From, To and Subj, except that
  // with NameRules that ignore case they are the folded keys and From, To and
  // Subj the spellings.
  std::string_view FromKey, ToKey, SubjKey;
  // Where it comes from, when asked for (stats/msg_source.h); empty otherwise.
  std::string_view Program, System;
};

class LoadedSink {
 public:
  // Every message of the walk that opened and lies in the window, in walk order.
  virtual void Message(const LoadedMsg& M) = 0;

 protected:
  ~LoadedSink() = default;
};

// Walks Base from its current position (after SeekFirst) while SeekFound, with
// Readers threads loading chunks of Chunk locations each; a message counts when it
// opens and ReadCounted takes it (stats/area_scan.h). False, with nothing done and
// the base's position as it was, when the base offers no reader; a walk that fits
// in one chunk, or that gets no thread, is loaded on the calling thread through a
// reader. The readers are gone when it returns. With Names, each message's names
// are read by those rules (NameReader) on the thread that loads it; with
// Sources wanted, each message's program and system are read from its text
// there too.
bool WalkOnReaders(MsgBase& Base, unsigned Readers, size_t Chunk, const MessageSelection& Selection,
                   LoadedSink& Sink, const NameRules* Names = nullptr, const SourceWants& Sources = {});
