// The worker threads of a pass: started on a queue, stopped and joined
// however the main thread leaves. A queue has a mutex `m`, a flag `stop` and
// a condition variable `room` that idle workers wait on.
#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

template <typename Queue>
struct worker_pool {
    Queue& q;
    std::vector<std::thread> threads;

    // Starts up to `count` threads running work(queue); fewer when the
    // system gives no more (the ones there are will do).
    worker_pool(Queue& queue, unsigned count, void (*work)(Queue&)) : q(queue) {
        try {
            for (unsigned t = 0; t < count; ++t) threads.emplace_back(work, std::ref(q));
        } catch (const std::exception&) {
        }
    }
    ~worker_pool() { stop(); }
    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    void stop() {
        {
            std::lock_guard lock(q.m);
            q.stop = true;
        }
        q.room.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
    }
};
