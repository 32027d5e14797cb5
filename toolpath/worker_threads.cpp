#include "toolpath/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vantorel {

void OnWorkerThreads(std::size_t count, unsigned threads,
                     const std::function<void(std::size_t)>& job,
                     const std::function<void(std::size_t)>& finished) {
    if (count == 0) return;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable changed;
    std::size_t ended = 0, running = 0;
    std::exception_ptr failure;
    auto work = [&]() {
        for (std::size_t k; (k = next++) < count;) {
            try {
                job(k);
            } catch (...) {
                std::lock_guard<std::mutex> guard(lock);
                if (!failure) failure = std::current_exception();
                next = count;
            }
            {
                std::lock_guard<std::mutex> guard(lock);
                ++ended;
            }
            changed.notify_one();
        }
        std::lock_guard<std::mutex> guard(lock);
        --running;
        changed.notify_one();
    };
    std::vector<std::thread> helpers;
    const std::size_t spawned = std::min<std::size_t>(threads, count);
    running = spawned;
    for (std::size_t t = 0; t < spawned; ++t) helpers.emplace_back(work);
    {
        std::unique_lock<std::mutex> guard(lock);
        std::size_t told = 0;
        while (running > 0) {
            changed.wait(guard);
            if (finished && ended != told && !failure) {
                told = ended;
                guard.unlock();
                // A report may throw to stop the work: the threads still end first.
                try {
                    finished(told);
                } catch (...) {
                    guard.lock();
                    if (!failure) failure = std::current_exception();
                    next = count;
                    continue;
                }
                guard.lock();
            }
        }
    }
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

void GiveBackFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace vantorel
