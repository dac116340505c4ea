#pragma once
// A loader peer on UDP loopback whose every reply a test writes by hand, for replies that a
// well-behaved simulated probe never sends: wrong lengths, wrong letters, odd firmware words.
// It answers the link's sync frame, then passes each request payload to the test's handler and
// sends back whatever payload the handler returns, framed with the request's sequence bits.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnlink::testing {

using Bytes = std::vector<uint8_t>;

class ScriptedLoader {
 public:
  using Handler = std::function<Bytes(const Bytes& request)>;

  // Without a handler it answers from its reply table (SetReply).
  explicit ScriptedLoader(Handler handler = nullptr);
  ~ScriptedLoader();
  ScriptedLoader(const ScriptedLoader&) = delete;
  ScriptedLoader& operator=(const ScriptedLoader&) = delete;

  // The address it serves port 2001 on; empty if it could not bind.
  const std::string& Address() const { return address_; }
  // "NETWORK <address>", for Link::Open.
  std::string Spec() const { return "NETWORK " + address_; }

  // The payload that answers every request beginning with this letter from now on. Letters
  // without an entry get a one-byte reply of '?'.
  void SetReply(char letter, Bytes reply);

  // Every request payload it received (retransmissions included), in order.
  std::vector<Bytes> Requests() const;
  // How many requests began with this letter.
  size_t CountOf(char letter) const;
  void ClearRequests();

 private:
  void Serve();
  Bytes TableReply(const Bytes& request) const;

  Handler handler_;
  std::string address_;
  int socket_ = -1;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Bytes> requests_;
  std::vector<std::pair<char, Bytes>> replies_;
  std::thread thread_;
};

}  // namespace tarnlink::testing
