// The kept thread of background_work.h, started at its queue's first use and never ended (it
// waits for work to the process's end).
#include "fetchsky/background_work.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

// Callers append jobs to a mutex-guarded deque, and one detached thread takes them from the front.
// The object is not deleted after a successful start, since that thread keeps using its members. A
// refused job stays with the caller.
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
    bool post(const BackgroundJob& job) {
        std::lock_guard lock(mutex_);
        try {
            jobs_.push_back(job);
        } catch (const std::bad_alloc&) {
            return false;
        }
        work_.notify_one();
        return true;
    }

  private:
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // The predicate is tested before sleeping, so a job posted before the thread got here
            // is not missed.
            work_.wait(lock, [this] { return !jobs_.empty(); });
            const BackgroundJob job = jobs_.front();
            jobs_.pop_front();
            // Unlocked during the job, so post() need not wait for slow work and a job may itself
            // post.
            lock.unlock();
            job.run(job.a, job.b, job.c);
            lock.lock();
        }
    }
    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<BackgroundJob> jobs_;
};

BackgroundQueue* release_queue() {
    // Initialised once even if threads race here; a null from make() stays, with no retry.
    static BackgroundQueue* const queue = BackgroundQueue::make();
    return queue;
}

bool run_in_background(BackgroundQueue* queue, const BackgroundJob& job) {
    return queue && queue->post(job);
}
