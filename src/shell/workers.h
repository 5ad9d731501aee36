// Work away from the main thread, platform-neutral: the backend keeps the
// threads (GLib's thread pools under GTK) and brings results back to its
// event loop.
#pragma once

#include <functional>
#include <string>

namespace shell {

class Workers {
 public:
  virtual ~Workers() = default;

  // Runs `job` on a worker thread. Jobs given the same `lane` run one at a
  // time, in the order given; jobs of different lanes may run side by side.
  // Call on the main thread.
  virtual void run(const std::string& lane, std::function<void()> job) = 0;

  // Runs `task` on the main thread, from its event loop, soon. Callable from
  // any thread; what `task` holds is also let go of on the main thread.
  virtual void to_main_thread(std::function<void()> task) = 0;
};

}  // namespace shell
