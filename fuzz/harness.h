#pragma once
// Fuzz harnesses. Each takes one input of arbitrary bytes, drives one piece of the tool with it and
// aborts through FUZZ_CHECK when an invariant breaks. The libFuzzer entry points and the test
// suite's replay of the committed corpora call the same functions.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarnlink::fuzz {

using HarnessFn = void (*)(const uint8_t* data, size_t size);

struct Harness {
  std::string_view name;  // also the folder of its seeds: fuzz/corpus/<name>/
  HarnessFn run;
};

// Every harness that this build holds.
std::span<const Harness> Harnesses();
const Harness* FindHarness(std::string_view name);

// Reports a broken invariant with its place and aborts, so that libFuzzer keeps the input.
[[noreturn]] void CheckFailed(const char* condition, const char* file, int line);

}  // namespace tarnlink::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::tarnlink::fuzz::CheckFailed(#condition, __FILE__, __LINE__))
