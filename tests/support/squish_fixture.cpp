/*
 * Assembles the data and index bytes of a small base in memory, then writes them out or patches
 * them in place. FrameOffsets computes where each frame will start, and Build relies on those
 * offsets for the chain links, the header and the index records. StoredLength is the measure both
 * share, so a change to the frame layout has to be made there and in Build together. Numbers are
 * stored low byte first.
 */
#include "tests/support/squish_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sqfix {
namespace {

void Put16(std::string& B, uint16_t V) {
  B += static_cast<char>(V & 0xFF);
  B += static_cast<char>(V >> 8);
}
void Put32(std::string& B, uint32_t V) {
  for (int I = 0; I < 4; ++I) B += static_cast<char>((V >> (8 * I)) & 0xFF);
}
void PutFixed(std::string& B, const std::string& S, size_t Width) {
  std::string F = S.substr(0, Width);
  F.resize(Width, '\0');
  B += F;
}

// The message header Build writes takes 238 bytes: 4 attribute, 36 + 36 + 72 names and subject, 16
// addresses, 8 stamps, 2 offset, 40 reply links, 4 identifier and 20 date text.
int32_t StoredLength(const Msg& M) {
  return static_cast<int32_t>(238 + M.Ctrl.size() + M.Text.size());
}

}  // namespace

uint32_t Stamp(int Year, int Month, int Day, int Hour, int Min, int Sec) {
  const uint32_t Date = static_cast<uint32_t>(((Year - 1980) << 9) | (Month << 5) | Day);
  const uint32_t Time = static_cast<uint32_t>((Hour << 11) | (Min << 5) | (Sec / 2));
  return Date | (Time << 16);
}

// Each frame takes a 28-byte frame header plus its stored length. With 10 control bytes and 20
// text bytes the first frame, at 256, is 28 + 268 long, so the second starts at 552.
std::vector<int32_t> FrameOffsets(const std::vector<Msg>& Msgs) {
  std::vector<int32_t> Out;
  int32_t Ofs = 256;
  for (const Msg& M : Msgs) {
    Out.push_back(Ofs);
    Ofs += 28 + StoredLength(M);
  }
  return Out;
}

Base Build(const std::vector<Msg>& Msgs, int64_t NextUid) {
  const std::vector<int32_t> Ofs = FrameOffsets(Msgs);
  std::string Frames;
  for (size_t I = 0; I < Msgs.size(); ++I) {
    const Msg& M = Msgs[I];
    const int32_t Len = StoredLength(M);
    Put32(Frames, M.Signature);
    // A zero link marks the end of the chain: the last frame has no next, the first no previous.
    Put32(Frames, I + 1 < Msgs.size() ? static_cast<uint32_t>(Ofs[I + 1]) : 0);
    Put32(Frames, I > 0 ? static_cast<uint32_t>(Ofs[I - 1]) : 0);
    Put32(Frames, static_cast<uint32_t>(Len));
    // An override changes only the number stored here. The bytes written and the offsets of later
    // frames still follow the real contents, which lets a test make a length that disagrees with
    // them.
    Put32(Frames, static_cast<uint32_t>(M.MsgLength.value_or(Len)));
    Put32(Frames, static_cast<uint32_t>(M.CtrlLength.value_or(static_cast<int32_t>(M.Ctrl.size()))));
    Put16(Frames, M.FrameType);
    Put16(Frames, 0);
    // Message header.
    Put32(Frames, M.Attr);
    PutFixed(Frames, M.From, 36);
    PutFixed(Frames, M.To, 36);
    PutFixed(Frames, M.Subj, 72);
    for (int K = 0; K < 8; ++K) Put16(Frames, 0);  // addresses
    Put32(Frames, M.Written);
    Put32(Frames, M.Arrived);
    Put16(Frames, 0);                              // UTC offset
    for (int K = 0; K < 10; ++K) Put32(Frames, 0);  // reply to, replies
    Put32(Frames, static_cast<uint32_t>(M.Uid));
    PutFixed(Frames, "01 Jan 24  00:00:00", 20);
    Frames += M.Ctrl;
    Frames += M.Text;
  }
  int32_t High = 0;
  // High starts at 0, so an empty base gets 1 as its next identifier.
  for (const Msg& M : Msgs) High = std::max(High, M.Uid);
  Base B;
  std::string& H = B.Sqd;
  Put16(H, 256);
  Put16(H, 0);
  Put32(H, static_cast<uint32_t>(Msgs.size()));
  Put32(H, static_cast<uint32_t>(Msgs.size()));
  Put32(H, 0);
  Put32(H, 0);
  Put32(H, static_cast<uint32_t>(NextUid >= 0 ? NextUid : High + 1));
  PutFixed(H, "", 80);
  Put32(H, Msgs.empty() ? 0 : static_cast<uint32_t>(Ofs.front()));
  Put32(H, Msgs.empty() ? 0 : static_cast<uint32_t>(Ofs.back()));
  Put32(H, 0);
  Put32(H, 0);
  // The offset just past the last frame, equal to the size of the data file.
  Put32(H, static_cast<uint32_t>(256 + Frames.size()));
  Put32(H, 0);
  Put16(H, 0);
  Put16(H, 238);
  // The fields above fill 132 bytes. The padding brings the header to 256, where FrameOffsets
  // places the first frame.
  H.resize(256, '\0');
  H += Frames;
  for (size_t I = 0; I < Msgs.size(); ++I) {
    const Msg& M = Msgs[I];
    Put32(B.Sqi, static_cast<uint32_t>(M.FrameOfs.value_or(Ofs[I])));
    Put32(B.Sqi, static_cast<uint32_t>(M.Uid));
    Put32(B.Sqi, M.Hash);
  }
  return B;
}

void PutU16(std::string& B, size_t Ofs, uint16_t V) {
  // Checks the last byte to be written: at() throws std::out_of_range before anything has changed.
  B.at(Ofs + 1);
  B[Ofs] = static_cast<char>(V & 0xFF);
  B[Ofs + 1] = static_cast<char>(V >> 8);
}

void PutU32(std::string& B, size_t Ofs, uint32_t V) {
  B.at(Ofs + 3);
  for (size_t I = 0; I < 4; ++I) B[Ofs + I] = static_cast<char>((V >> (8 * I)) & 0xFF);
}

uint32_t GetU32(const std::string& B, size_t Ofs) {
  B.at(Ofs + 3);
  uint32_t V = 0;
  // Going through unsigned char keeps bytes of 80h and above from being sign-extended into the
  // higher bits.
  for (size_t I = 0; I < 4; ++I) V |= static_cast<uint32_t>(static_cast<unsigned char>(B[Ofs + I])) << (8 * I);
  return V;
}

std::string ReadFile(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  if (!F) throw std::runtime_error("cannot read " + Path);
  return std::string(std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream F(Path, std::ios::binary | std::ios::trunc);
  if (!F) throw std::runtime_error("cannot write " + Path);
  F.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

void WriteBase(const std::string& Path, const Base& B, const std::string& SqdExt,
               const std::string& SqiExt) {
  WriteFile(Path + SqdExt, B.Sqd);
  WriteFile(Path + SqiExt, B.Sqi);
}

}  // namespace sqfix
