#pragma once
// A pseudo-terminal pair standing in for a COM port and the probe on its far end. The tool opens
// the slave side by a COM name (the per-user device map points the name at the slave); the test
// plays the probe on the master side. A pty takes any line speed; the master learns the speed the
// tool set with tcgetattr.
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/config_home.h"
#include "testkit/temp_dir.h"

namespace tarnlink::testing {

using Bytes = std::vector<uint8_t>;

class PtyPair {
 public:
  PtyPair();  // check ok()
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0; }
  int master() const { return master_; }
  int slave() const { return slave_; }  // the pair's own handle on the slave side
  const std::string& SlavePath() const { return slavePath_; }

  // Points COM<number> of a private device map at the slave (XDG_CONFIG_HOME is set to a
  // temporary directory while the pair lives); returns "COM<number>".
  std::string MapAsCom(int number);

  // The probe's side.
  void Write(const Bytes& bytes);
  // The bytes that arrive until timeoutMs passes without one, at most maxBytes.
  Bytes Read(size_t maxBytes, int timeoutMs);
  // The line speed that the tool's side has set.
  uint32_t SlaveSpeedBps() const;

 private:
  int master_ = -1;
  int slave_ = -1;  // held open so the pair lives while the tool's side opens and closes it
  std::string slavePath_;
  TempDir config_;
  ConfigHomeScope configHome_{config_.path()};
};

}  // namespace tarnlink::testing
