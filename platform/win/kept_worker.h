// A thread kept for a run of jobs, one at a time, so that no thread is started per job.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

// One job at a time on a thread kept for as long as the worker lives. A job's exception is given
// back by Take. Start and Take are called from one thread.
template <class Result>
class KeptWorker {
 public:
  KeptWorker() = default;
  KeptWorker(const KeptWorker&) = delete;
  KeptWorker& operator=(const KeptWorker&) = delete;
  ~KeptWorker() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // Whether a job was started and its result not yet taken.
  bool Busy() const { return busy_; }

  void Start(std::function<Result()> job) {
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    {
      std::lock_guard lock(mutex_);
      job_ = std::move(job);
      done_ = false;
    }
    busy_ = true;
    wake_.notify_all();
  }

  // Waits for the started job and gives its result.
  Result Take() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return done_; });
    busy_ = false;
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    return std::move(result_);
  }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || job_ != nullptr; });
      if (job_ == nullptr) return;
      auto job = std::exchange(job_, nullptr);
      lock.unlock();
      Result result{};
      std::exception_ptr error;
      try {
        result = job();
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      result_ = std::move(result);
      error_ = error;
      done_ = true;
      wake_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<Result()> job_;
  Result result_{};
  std::exception_ptr error_;
  bool done_ = false;
  bool quit_ = false;
  bool busy_ = false;  // only the starting thread reads and writes it
  std::thread thread_;
};

