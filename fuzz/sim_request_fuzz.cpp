// The simulated probe's command parser: any request payload gets a reply that fits a link frame,
// malformed requests change nothing, and the flash changes only as the command says: an erase
// clears one whole sector to 0xFF, programming ANDs the data into exactly its range.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/harness_list.h"
#include "link/link.h"
#include "sim/flash_model.h"
#include "sim/loader_core.h"

namespace tarnlink::fuzz {
namespace {

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// One flash for all runs, with a shadow copy of what it must hold. Each run starts from the
// factory contents again; only the ranges that the previous run changed are put back, so a run
// costs one full comparison, not a copy of the 4 MiB.
struct FlashState {
  FlashState() {
    sim::FillFactoryFlash(factory, sim::ProbeConfig{});
    flash = factory;
    shadow.assign(factory.Data(), factory.Data() + sim::kFlashBytes);
  }
  void Restore() {
    for (const auto& [from, to] : dirty) {
      flash.Write(from, std::span(factory.Data() + from, to - from));
      std::copy(factory.Data() + from, factory.Data() + to, shadow.begin() + from);
    }
    dirty.clear();
  }
  sim::FlashModel factory;
  sim::FlashModel flash;
  std::vector<uint8_t> shadow;
  std::vector<std::pair<uint32_t, uint32_t>> dirty;
};

void CheckOne(std::span<const uint8_t> request, FlashState& state, const sim::ProbeConfig& config) {
  const sim::LoaderOutcome out = sim::RunLoaderCommand(request, state.flash, config);
  FUZZ_CHECK(!out.reply.empty());
  FUZZ_CHECK(out.reply.size() <= static_cast<size_t>(kMaxRequestPayload));  // fits a link frame
  if (!out.flashChanged) return;  // the comparison at the end of the run shows any change

  const char letter = static_cast<char>(request[0]);
  FUZZ_CHECK(letter == 'g' || letter == 'h');
  FUZZ_CHECK(out.reply.size() >= 2 && out.reply[0] == request[0] && out.reply[1] == 0);
  const uint32_t address = Be32(&request[1]);
  uint32_t from = address, to = address;
  if (letter == 'g') {
    FUZZ_CHECK(request.size() == 5 && address < sim::kFlashBytes);
    FUZZ_CHECK(sim::SectorStart(address) == address);
    to = address + sim::SectorBytes(address);
    std::fill(state.shadow.begin() + from, state.shadow.begin() + to, 0xFF);
  } else {
    const size_t length = request.size() - 7;
    FUZZ_CHECK(sim::InFlash(address, length));
    to = address + static_cast<uint32_t>(length);
    for (size_t i = 0; i < length; ++i) state.shadow[address + i] &= request[7 + i];
  }
  state.dirty.emplace_back(from, to);
  FUZZ_CHECK(std::equal(state.shadow.begin() + from, state.shadow.begin() + to, state.flash.Data() + from));
}

}  // namespace

// Requests, each as a length byte and that many bytes (0xFF and a 2-byte length instead, for long
// 'h' blocks). Up to eight requests per input.
void FuzzSimRequest(const uint8_t* data, size_t size) {
  static FlashState state;
  state.Restore();
  const sim::ProbeConfig config;
  size_t at = 0;
  for (int n = 0; n < 8 && at < size; ++n) {
    size_t length = data[at++];
    if (length == 0xFF && at + 2 <= size) {
      length = size_t{data[at]} << 8 | data[at + 1];
      at += 2;
    }
    length = std::min(length, size - at);
    CheckOne(std::span(data + at, length), state, config);
    at += length;
  }
  // Nothing but the commands' own ranges changed.
  FUZZ_CHECK(std::memcmp(state.shadow.data(), state.flash.Data(), sim::kFlashBytes) == 0);
}

}  // namespace tarnlink::fuzz
