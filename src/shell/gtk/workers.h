// The GTK backend's workers (see shell/workers.h): one GLib thread pool of a
// single thread per lane, answers brought back through the default main
// context. Needs GLib only, no display.
#pragma once

#include <glib.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/workers.h"

namespace shell::gtk {

class ThreadWorkers final : public Workers {
 public:
  ThreadWorkers() = default;
  ThreadWorkers(const ThreadWorkers&) = delete;
  ThreadWorkers& operator=(const ThreadWorkers&) = delete;
  ~ThreadWorkers() override { finish(); }

  void run(const std::string& lane, std::function<void()> job) override;
  void to_main_thread(std::function<void()> task) override;

  // Waits for every job given (a write under way is not cut off), then runs
  // on this, the main thread, what they left for it. Jobs given afterwards
  // run at once, on the caller's thread.
  void finish();

 private:
  std::map<std::string, GThreadPool*> lanes_;
  std::atomic<int> waiting_{0};  // tasks handed to the main thread, not yet run
  bool finished_ = false;
};

}  // namespace shell::gtk
