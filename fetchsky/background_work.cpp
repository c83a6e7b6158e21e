// The kept threads of background_work.h: one per queue, started at its first use and never
// ended (they wait for work to the process's end).
#include "fetchsky/background_work.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

class BackgroundQueue {
  public:
    static BackgroundQueue* make() {
        BackgroundQueue* made = new (std::nothrow) BackgroundQueue;
        if (!made) return nullptr;
        try {
            std::thread([made] { made->serve(); }).detach();
        } catch (const std::system_error&) {
            return nullptr; // never used, so never freed
        }
        return made;
    }
    bool post(const BackgroundJob& job, std::uint64_t* number) {
        std::lock_guard lock(mutex_);
        try {
            jobs_.push_back(job);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (number) *number = asked_ + 1;
        ++asked_;
        work_.notify_one();
        return true;
    }
    void wait_for(std::uint64_t number) {
        std::unique_lock lock(mutex_);
        done_cv_.wait(lock, [&] { return done_ >= number; });
    }

  private:
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return !jobs_.empty(); });
            const BackgroundJob job = jobs_.front();
            jobs_.pop_front();
            lock.unlock();
            job.run(job.a, job.b, job.c);
            lock.lock();
            ++done_;
            done_cv_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable work_, done_cv_;
    std::deque<BackgroundJob> jobs_;
    std::uint64_t asked_ = 0, done_ = 0;
};

BackgroundQueue* writeback_queue() {
    static BackgroundQueue* const queue = BackgroundQueue::make();
    return queue;
}

BackgroundQueue* release_queue() {
    static BackgroundQueue* const queue = BackgroundQueue::make();
    return queue;
}

bool run_in_background(BackgroundQueue* queue, const BackgroundJob& job, std::uint64_t* number) {
    return queue && queue->post(job, number);
}

void wait_for_background(BackgroundQueue* queue, std::uint64_t number) {
    if (queue && number > 0) queue->wait_for(number);
}
