#include "shell/gtk/workers.h"

#include <cstdio>
#include <utility>

namespace shell::gtk {

namespace {

using Task = std::function<void()>;

void run_job(gpointer data, gpointer) {
  std::unique_ptr<Task> job(static_cast<Task*>(data));
  (*job)();
}

struct MainTask {
  Task task;
  std::atomic<int>* waiting;
};

gboolean run_main_task(gpointer data) {
  auto* own = static_cast<MainTask*>(data);
  own->task();
  return G_SOURCE_REMOVE;
}

// Also when the loop ends without running it: what the task holds goes on
// the thread that owns the loop.
void drop_main_task(gpointer data) {
  std::unique_ptr<MainTask> own(static_cast<MainTask*>(data));
  own->task = nullptr;
  own->waiting->fetch_sub(1);
}

}  // namespace

void ThreadWorkers::run(const std::string& lane, std::function<void()> job) {
  if (finished_) {
    job();
    return;
  }
  GThreadPool*& pool = lanes_[lane];
  GError* error = nullptr;
  if (pool == nullptr) {
    // One thread, not exclusive: it ends when idle, and the lane's jobs keep
    // their order.
    pool = g_thread_pool_new(run_job, nullptr, 1, FALSE, &error);
    if (pool == nullptr) {
      std::fprintf(stderr, "velloria: no worker thread (%s); working on the main thread\n",
                   error != nullptr ? error->message : "unknown reason");
      g_clear_error(&error);
      lanes_.erase(lane);
      job();
      return;
    }
  }
  auto* owned = new Task(std::move(job));
  if (!g_thread_pool_push(pool, owned, &error)) {
    // The pool keeps the job even when it cannot start another thread now:
    // its one thread takes it later.
    g_clear_error(&error);
  }
}

void ThreadWorkers::to_main_thread(std::function<void()> task) {
  waiting_.fetch_add(1);
  g_idle_add_full(G_PRIORITY_DEFAULT, run_main_task, new MainTask{std::move(task), &waiting_},
                  drop_main_task);
}

void ThreadWorkers::finish() {
  if (finished_) return;
  finished_ = true;
  for (auto& [lane, pool] : lanes_) g_thread_pool_free(pool, FALSE, TRUE);
  lanes_.clear();
  while (waiting_.load() > 0) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace shell::gtk
