/*
 * Runs a callable and turns any exception escaping it into a flushed one-line message on err and
 * the failure exit status, instead of a termination.
 */
#include "cli/last_resort.h"

#include <exception>
#include <ostream>

#include "cli/exit_codes.h"

namespace tarnlink::cli {

int RunGuarded(const std::function<int()>& run, std::ostream& err) {
  try {
    return run();
  } catch (const std::exception& error) {
    err << "\ntarnlink-cli: stopped by an internal error: " << error.what() << '\n';
  } catch (...) {
    err << "\ntarnlink-cli: stopped by an internal error of unknown kind\n";
  }
  err.flush();
  return kExitFailed;
}

}  // namespace tarnlink::cli
