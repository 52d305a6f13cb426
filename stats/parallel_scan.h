// The walk of an area over a base that offers readers (MsgBase::NewReader): the
// calling thread walks the message locations and counts the results, reader
// threads load the messages. The results reach the caller in the walk's order,
// exactly as the walk on one thread would produce them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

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

// Names counted beside the walk, on threads of their own, each owning the keys
// whose hash falls in its share of the hash range (stats/split_count.h): the
// reader that loads a message puts each of its counted keys in the key's share,
// and each share of a chunk is counted on that share's thread once the walk's
// thread has handed the chunk's messages to the sink, chunk after chunk in the
// walk's order.
struct SharedKey {
  uint64_t Hash = 0;  // KeyHash of the key as counted
  // The message's place among the chunk's messages, times two, plus one for the
  // second key that a message gives the same table.
  uint32_t Place = 0;
  // The key and its spelling in the chunk's names (kSpace: a space, the key of
  // an empty name).
  uint32_t At = 0, Length = 0;
  uint32_t ShownAt = 0, ShownLength = 0;
  // The message's, with the sender's key; TextSize of a pair's key (which is
  // the recipient's, with the names as shown for spelling): the length of the
  // writer's spelling.
  int32_t TextSize = 0, Lines = 0, Quoted = 0;
  static constexpr uint32_t kSpace = 0xFFFFFFFFu;
};
// The keys a message gives the shared tables, by field: its writer (Writers and
// Sizes), recipient, subject, program and system, the pair of writer and
// recipient, and each name's total (two keys: the writer's, then the
// recipient's).
enum SharedField : size_t {
  kShareFrom,
  kShareTo,
  kShareSubj,
  kShareProgram,
  kShareSystem,
  kSharePair,
  kShareTotal,
  kSharedFields
};
struct ChunkShare {
  const std::vector<SharedKey>* Keys[kSharedFields] = {};  // of each field, in walk order
  const char* Names = nullptr;
  uint32_t First = 0;  // the walk's number (from 0) of the chunk's first message
};
class KeyShares {
 public:
  // The shares (each counted on a thread of its own); 0: nothing shared.
  virtual unsigned Shares() const = 0;
  // Whether the keys of field F (a SharedField) are counted.
  virtual bool Counts(size_t F) const = 0;
  // Counts share S of a chunk: on S's thread, or on the walk's thread when it
  // has none, always after the same share of the chunks before it.
  virtual void CountShare(unsigned S, const ChunkShare& Keys) = 0;
  // The share of a key's hash, from the hash's high half (its low bits pick
  // slots within a share's tables).
  static unsigned ShareOf(uint64_t Hash, unsigned Shares) {
    return static_cast<unsigned>(((Hash >> 32) * Shares) >> 32);
  }

 protected:
  ~KeyShares() = default;
};

// Walks Base from its current position (after SeekFirst) while SeekFound, with
// Readers threads loading chunks of Chunk locations each; a message counts when it
// opens and ReadCounted takes it (stats/area_scan.h). False, with nothing done and
// the base's position as it was, when the base offers no reader; a walk that fits
// in one chunk, or that gets no thread, is loaded on the calling thread through a
// reader. The readers are gone when it returns. With Names, each message's names
// are read by those rules (NameReader) on the thread that loads it; with
// Sources wanted, each message's program and system are read from its text
// there too. With Shares that has shares, the keys of the shared tables are
// counted through it (see KeyShares); the sink then needs not count them.
bool WalkOnReaders(MsgBase& Base, unsigned Readers, size_t Chunk, const MessageSelection& Selection,
                   LoadedSink& Sink, const NameRules* Names = nullptr, const SourceWants& Sources = {},
                   KeyShares* Shares = nullptr);
