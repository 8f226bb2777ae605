#pragma once

#include <QObject>

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

// Background work for an owner that lives on one thread (the interface's,
// mostly): one job of a kind at a time on a worker thread, each with an id,
// so that a job started again drops the result of the one it replaces; its
// cancellation; and its result, failure and progress delivered on the
// owner's thread through its event loop. Large results that are dropped are
// freed off that thread, as every large value can be with releaseLater.
namespace zorvek {

// Destroys value on the releasing thread, not the caller's: freeing a few
// hundred megabytes of samples takes tens of milliseconds.
template <class T>
void releaseLater(T &&value);

// What a running job sees of its tracker.
class JobControl {
public:
    // The job was cancelled, or replaced by a newer one: whatever it returns
    // now is dropped.
    bool cancelled() const { return m_cancelled->load(std::memory_order_relaxed); }

    // Told to the owner on its thread, while the job is still the current one.
    void progress(std::size_t done, std::size_t total) const;

private:
    friend class JobTracker;
    JobControl(std::shared_ptr<std::atomic<bool>> cancelled, std::function<void(std::size_t, std::size_t)> post)
        : m_cancelled(std::move(cancelled)), m_post(std::move(post))
    {}
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    std::function<void(std::size_t, std::size_t)> m_post;
};

// One kind of job of an owner, run one at a time: start() while a job runs
// cancels it and starts the new job once it has ended. Results, failures and
// progress are delivered on the thread the tracker was made on, only for the
// job started last and not cancelled; the others are dropped, off that
// thread. The tracker's end cancels the job under way and waits for it.
class JobTracker {
public:
    JobTracker();
    ~JobTracker();
    JobTracker(const JobTracker &) = delete;
    JobTracker &operator=(const JobTracker &) = delete;

    template <class Result>
    struct Handlers {
        std::function<void(Result &&)> done;
        std::function<void(std::exception_ptr)> failed;
        std::function<void(std::size_t done, std::size_t total)> progress = {};
    };

    // Starts work, or queues it behind the job under way, which is
    // cancelled. Returns the new job's id.
    template <class Result>
    int start(std::function<Result(const JobControl &)> work, Handlers<Result> handlers);

    // The job under way and any queued are cancelled: nothing of theirs is
    // delivered.
    void cancel();

    // A job is under way or queued.
    bool busy() const { return m_worker.joinable() || m_queued != nullptr; }
    // The id of the job started last, 0 before any.
    int currentId() const { return m_currentId; }

    // Waits for the job under way, and any queued, delivering what they
    // deliver now rather than through the event loop.
    void wait();

private:
    // A job as the worker runs it: returns what the owner's thread does with
    // its outcome, or nothing when it is to be dropped.
    using Body = std::function<std::function<void()>(const JobControl &)>;
    struct Job {
        int id = 0;
        Body body;
        std::function<void(std::size_t, std::size_t)> progress;
        std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    };

    int enqueue(Body body, std::function<void(std::size_t, std::size_t)> progress);
    void launch(std::unique_ptr<Job> job);
    void finished(int id);

    // Whose thread delivers. Declared first, it goes last, taking with it any
    // notice still queued for this tracker.
    QObject m_context;
    std::thread m_worker;
    std::unique_ptr<Job> m_running;
    std::unique_ptr<Job> m_queued;
    // What the job that ended left for the owner: written by the worker
    // before it ends, read once it is joined.
    std::function<void()> m_outcome;
    int m_currentId = 0;
};

namespace detail {

// Runs each task on one thread of its own, in order, for the life of the
// program.
void release(std::function<void()> task);

} // namespace detail

template <class T>
void releaseLater(T &&value)
{
    detail::release([held = std::make_shared<std::decay_t<T>>(std::forward<T>(value))]() mutable { held.reset(); });
}

template <class Result>
int JobTracker::start(std::function<Result(const JobControl &)> work, Handlers<Result> handlers)
{
    auto progress = std::move(handlers.progress);
    Body body = [work = std::move(work), handlers = std::move(handlers)](const JobControl &control) {
        std::function<void()> outcome;
        try {
            auto result = std::make_shared<std::optional<Result>>(work(control));
            if (control.cancelled()) {
                result.reset();
                return outcome;
            }
            outcome = [result, done = handlers.done]() mutable {
                done(std::move(**result));
                // What the owner did not take goes where large values go.
                releaseLater(std::move(result));
            };
        } catch (...) {
            if (!control.cancelled())
                outcome = [failure = std::current_exception(), failed = handlers.failed] { failed(failure); };
        }
        return outcome;
    };
    return enqueue(std::move(body), std::move(progress));
}

} // namespace zorvek
