#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "pmx47/base/File.h"
#include "pmx47/sound/DSoundBuffer.h"

// Streamed PCM WAV music read from disk: a 2-second buffer plays looped while a 250 ms timer
// reads the next second of the file (opening and closing it each time, so no file stays open)
// as soon as the play cursor has entered the second written last. The sound may lie in a pack
// archive, but not compressed: the stream reads the archive's raw bytes.
class DWaveStream : public DSoundBuffer {
 public:
  static constexpr uint32_t kRefillMs = 250;

  DWaveStream() : DSoundBuffer("DWaveStream") {}
  ~DWaveStream() override;

  // Both stop a playing stream first and start from the write position: played once, the
  // stream writes silence after the end of the data and goes on playing it until stopped.
  bool PlayOnce();
  bool PlayLooped();
  bool Stop() override;
  void Release() override;
  // Writes the next second (or the rest, or silence past the end) at the write position.
  bool FillChunk();
  // The refill timer's work (timer thread).
  void Refill();

  // Sets up the stream words for data at [start, end) of `path`, `chunk` bytes a refill.
  void Prepare(std::string path, uint64_t start, uint64_t end, uint32_t chunk);
  uint64_t ReadPosition() const { return readPosition_; }

  std::atomic<uint32_t> refillTimer{0};

 private:
  bool Start(int32_t newState);
  void ResetWords();

  File file_;
  int32_t lastChunkStart_ = 0;
  int32_t nextWrite_ = 0;
  uint64_t dataStart_ = 0;
  uint64_t dataEnd_ = 0;
  uint64_t readPosition_ = 0;
  uint32_t chunkSize_ = 0;
  std::string path_;
  std::vector<uint8_t> chunk_;
};
